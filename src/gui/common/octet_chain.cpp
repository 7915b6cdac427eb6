// SPDX-License-Identifier: MIT
#include "gui/common/octet_chain.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kt {

namespace {

// One filter serves the whole chain and finds the watched field by its place in Fields, so the
// order of the list given is the order the dot moves through.
class Dot_Chain_Filter final : public QObject {
  public:
    Dot_Chain_Filter(const QList<QLineEdit*>& fields, QObject* parent) : QObject(parent), Fields(fields) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Either the typed text or the key code is enough to count as the dot key.
        if (key->text() != QStringLiteral(".") && key->key() != Qt::Key_Period)
            return false;
        const qsizetype i = Fields.indexOf(static_cast<QLineEdit*>(watched));
        if (i >= 0 && i + 1 < Fields.size()) {
            Fields[i + 1]->setFocus(Qt::TabFocusReason);
            Fields[i + 1]->selectAll();
        }
        // Swallowed even on the last field, so no watched field ever receives a dot.
        return true; // never inserted
    }

  private:
    QList<QLineEdit*> Fields;
};

} // namespace

void Install_Dot_Chain(const QList<QLineEdit*>& fields)
{
    if (fields.isEmpty())
        return;
    // The filter is parented to the first field and is deleted with it.
    auto* filter = new Dot_Chain_Filter(fields, fields.first());
    for (QLineEdit* field : fields)
        field->installEventFilter(filter);
}

} // namespace kt

// SPDX-License-Identifier: MIT
#include "fleet/fleet_message_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include "broker/broker_settings.h"
#include "broker/live_monitor.h"
#include "params/par_gen_document.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "text/text_ids.h"

namespace kt {

namespace {

} // namespace

QByteArray Watch_Client_Id(const QByteArray& device_id)
{
    // Brokers take up to 23 bytes for certain; the random part keeps two watches apart.
    const QByteArray suffix = "-pf" + QByteArray::number(QRandomGenerator::global()->bounded(100000u));
    return device_id.left(23 - suffix.size()) + suffix;
}

Broker_Message_Watch::Broker_Message_Watch(const String_Table& strings) : Strings(strings) {}

Broker_Message_Watch::~Broker_Message_Watch()
{
    Stop();
}

bool Broker_Message_Watch::Start(const QString& conf_dir, QString& why)
{
    Stop();
    First.clear();
    Ever_Connected = false;
    const QDir dir(conf_dir);
    const Par_Gen_Read_Result read = Read_Par_Gen(dir.filePath(QStringLiteral("ParGen.xml")));
    if (!read.Error.isEmpty()) {
        why = read.Error;
        return false;
    }
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    if (const Topic_Read_Result topics = Load_Topic_File(dir.filePath(Topic_Document_Name), publish, subscribe);
        !topics.Ok()) {
        why = topics.error;
        return false;
    }
    Monitor = std::make_unique<Live_Monitor>(Strings);
    if (Limit_Ms > 0)
        Monitor->Set_Time_Limit(Limit_Ms);
    // Only the publish rows: the watch never sends anything to the device.
    Monitor->Set_Rows(publish, Topic_Table_Data(Topic_Table_Kind::Subscribe));
    if (Monitor->Rows().isEmpty()) {
        Monitor.reset();
        why = Strings[text::Watch_No_Publish_Topics];
        return false;
    }
    QObject::connect(Monitor.get(), &Live_Monitor::Message_Arrived, Monitor.get(),
                     [this](const QString& topic, const QByteArray&, const Monitor_Message& message) {
                         if (First.isEmpty() && !message.Retained)
                             First = topic;
                     });
    QObject::connect(Monitor.get(), &Live_Monitor::Status_Changed, Monitor.get(), [this] {
        if (Monitor->Status() == Monitor_Status::Connected)
            Ever_Connected = true;
    });
    Broker_Settings settings = Broker_Settings_From(read.Values);
    settings.Client_ID = Watch_Client_Id(settings.Client_ID);
    settings.Clean_Session = true;
    settings.Will = false;
    Monitor->Start(settings);
    return true;
}

void Broker_Message_Watch::Poll()
{
    QCoreApplication::processEvents();
}

Message_Watch::Link Broker_Message_Watch::State() const
{
    if (!Monitor)
        return Link::Unreachable;
    if (Ever_Connected || Monitor->Status() == Monitor_Status::Connected)
        return Link::Connected;
    // A failed attempt: the broker cannot be reached from here, whatever later attempts bring.
    if (Monitor->Status() == Monitor_Status::Waiting || Monitor->Status() == Monitor_Status::Stopped)
        return Link::Unreachable;
    return Link::Connecting;
}

QString Broker_Message_Watch::Unreachable_Reason() const
{
    return Monitor ? Monitor->Status_Text() : QString();
}

void Broker_Message_Watch::Stop()
{
    if (Monitor)
        Monitor->Stop();
}

} // namespace kt

// SPDX-License-Identifier: MIT
// A configuration folder with both documents and the images compiled from them, for the
// pre-flight and history tests.
#pragma once

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include "compiler/compile_pipeline.h"
#include "params/par_gen_document.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"

namespace kt::test {

// Parameters that pass every rule; the Ethernet address is 192.168.0.10 and the Wi-Fi one
// 192.168.0.11 (an access point).
inline Par_Gen_Values Sound_Par_Gen(const QString& port = QStringLiteral("1883"))
{
    Par_Gen_Values v = Par_Gen_New_Configuration();
    v.MQTT_Server_URL = QStringLiteral("10.1.2.3");
    v.MQTT_Server_Port = port;
    v.MQTT_Client_ID = QStringLiteral("gx-1");
    v.MQTT_Keep_Alive = QStringLiteral("60");
    v.NTP_Poll_Time = QStringLiteral("0");
    return v;
}

// Writes ParGen.xml, MQTT_Set_Topic.xml with one publish row per position, and bin/bank1.bin and
// bin/bank2.bin compiled from them, into folder.
inline void Write_Configuration(const QString& folder, const Par_Gen_Values& values,
                                const QList<int>& publish_positions = {10, 20, 30})
{
    QDir().mkpath(folder);
    ASSERT_TRUE(Write_Par_Gen(QDir(folder).filePath(QStringLiteral("ParGen.xml")), values).isEmpty());
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    for (int i = 0; i < publish_positions.size(); ++i) {
        publish.Set_Cell(i + 1, Publish_Col::Topic, QStringLiteral("plant/pub/%1").arg(i + 1));
        publish.Set_Cell(i + 1, Publish_Col::Retained, QStringLiteral("N"));
        publish.Set_Cell(i + 1, Publish_Col::QoS, QStringLiteral("0"));
        publish.Set_Cell(i + 1, Publish_Col::Data_Type, QStringLiteral("INT"));
        publish.Set_Cell(i + 1, Publish_Col::Dimension, QStringLiteral("1"));
        publish.Set_Cell(i + 1, Publish_Col::Position, QString::number(publish_positions[i]));
    }
    const QByteArray topics = Serialize_Topic_Document(publish, subscribe);
    ASSERT_TRUE(Save_Topic_Document(QDir(folder).filePath(Topic_Document_Name), publish, subscribe).isEmpty());
    Compile_Documents documents;
    documents.par_gen = Serialize_Par_Gen(values);
    documents.topics = topics;
    const Build_Outcome built = Build_Bank_Images(documents);
    ASSERT_TRUE(built.ok);
    ASSERT_FALSE(Write_Bank_Files(QDir(folder).filePath(QStringLiteral("bin")), built.images));
}

} // namespace kt::test

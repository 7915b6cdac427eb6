// SPDX-License-Identifier: MIT
// Two versions of each document and of the images, large enough that a save takes a while, so
// that a kill can land in the middle of one.
#pragma once

#include <QByteArray>
#include <QString>

#include "../params/par_gen_samples.h"
#include "compiler/compile_pipeline.h"
#include "update/update_job.h"
#include "params/par_gen_document.h"
#include "fleet/variants.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"

namespace kt::test {

inline Par_Gen_Values Par_Gen_Version(int version, int certificate_lines = 12000)
{
    Par_Gen_Values values;
    values.MQTT_Server_URL = QStringLiteral("broker-%1.plant.example").arg(version);
    values.MQTT_ASync_Send_Time = QStringLiteral("10");
    QString certificate = QStringLiteral("-----BEGIN CERTIFICATE-----\r\n");
    for (int line = 0; line < certificate_lines; ++line)
        certificate += QStringLiteral("MIIC%1ZCCAc2gAwIBAgIUX%2abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN\r\n")
                           .arg(version)
                           .arg(line);
    certificate += QStringLiteral("-----END CERTIFICATE-----\r\n");
    values.TLS_Server_Auth_Certificate = certificate;
    return values;
}

inline void Fill_Topics(Topic_Table_Data& publish, Topic_Table_Data& subscribe, int version)
{
    for (int row = 1; row <= 1024; ++row) {
        publish.Set_Cell(row, Publish_Col::Topic, QStringLiteral("line%1/pub/%2").arg(version).arg(row));
        publish.Set_Cell(row, Publish_Col::Retained, QStringLiteral("N"));
        publish.Set_Cell(row, Publish_Col::QoS, QString::number(version % 2));
        publish.Set_Cell(row, Publish_Col::Data_Type, QStringLiteral("INT"));
        publish.Set_Cell(row, Publish_Col::Dimension, QStringLiteral("1"));
        publish.Set_Cell(row, Publish_Col::Position, QString::number(row % 1440));
        publish.Set_Cell(row, Publish_Col::Template, QStringLiteral("{\"v%1\":$VALUE$}").arg(version).repeated(8));
        publish.Set_Cell(row, Publish_Col::Mnemonic, QStringLiteral("P%1").arg(row));
        subscribe.Set_Cell(row, Subscribe_Col::Topic, QStringLiteral("line%1/sub/%2").arg(version).arg(row));
        subscribe.Set_Cell(row, Subscribe_Col::Retained, QStringLiteral("N"));
        subscribe.Set_Cell(row, Subscribe_Col::QoS, QStringLiteral("0"));
        subscribe.Set_Cell(row, Subscribe_Col::Data_Type, QStringLiteral("INT"));
        subscribe.Set_Cell(row, Subscribe_Col::Dimension, QStringLiteral("1"));
        subscribe.Set_Cell(row, Subscribe_Col::Position, QString::number(row % 1440));
        subscribe.Set_Cell(row, Subscribe_Col::Mnemonic, QStringLiteral("S%1").arg(row));
    }
}

inline QByteArray Topic_Version(int version)
{
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    Fill_Topics(publish, subscribe, version);
    return Serialize_Topic_Document(publish, subscribe);
}

inline Bank_Images Images_Version(int version)
{
    Par_Gen_Values values = Par_Gen_Version(version, 2000); // the area holds it too
    values.DNETS_ID_DEV = QString::number(10 + version);    // so that the parameter blocks differ too
    Compile_Documents documents;
    documents.par_gen = Serialize_Par_Gen(values);
    documents.topics = Topic_Version(version);
    return Build_Bank_Images(documents).images;
}

// A configuration folder of one version for the history: both documents and both images, smaller
// than the ones above so that many updates fit in a round.
struct History_Version final {
    QByteArray par_gen, topics;
    Bank_Images images;
};

inline History_Version History_Files_Version(int version)
{
    History_Version v;
    v.par_gen = Serialize_Par_Gen(Par_Gen_Version(version, 200));
    v.topics = Topic_Version(version);
    Compile_Documents documents;
    documents.par_gen = v.par_gen;
    documents.topics = v.topics;
    v.images = Build_Bank_Images(documents).images;
    return v;
}

// The job of an update of version v, whose files lie in source.
inline Update_Job History_Job(int version, const QString& source)
{
    return {QStringLiteral("127.0.0.%1").arg(version + 1), Update_Option::Configuration, true,
            QStringLiteral("/master"), source};
}

// A fleet: a template whose client identifier and topics hold the device's ${id}, and a sheet of
// that many devices.
inline Variant_Template Fleet_Template()
{
    Par_Gen_Values values = Sample_Values();
    values.TLS_En_Client_Auth = false; // its client key is empty, which the check of every line refuses
    values.MQTT_Client_ID = QStringLiteral("converter-${id}");
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    Fill_Topics(publish, subscribe, 0);
    for (int row = 1; row <= 1024; ++row) {
        publish.Set_Cell(row, Publish_Col::Topic, QStringLiteral("${id}/pub/%1").arg(row));
        subscribe.Set_Cell(row, Subscribe_Col::Topic, QStringLiteral("${id}/sub/%1").arg(row));
    }
    Variant_Template templ;
    templ.par_gen = Serialize_Par_Gen(values);
    templ.topics = Serialize_Topic_Document(publish, subscribe);
    return templ;
}

inline QByteArray Fleet_Sheet(int devices)
{
    QByteArray sheet = "name,id\n";
    for (int d = 0; d < devices; ++d)
        sheet += "dev-" + QByteArray::number(d) + ",s" + QByteArray::number(d) + "\n";
    return sheet;
}

} // namespace kt::test

// SPDX-License-Identifier: MIT
// MQTT_Set_Topic.xml as the topic editor reads it; the document it writes reads back to the same
// document.
#include "common/xml_document.h"
#include "fuzz_support.h"
#include "topics/topic_document.h"

KT_FUZZ_INITIALIZE

namespace {

bool Read(const QByteArray& bytes, kt::Topic_Table_Data& publish, kt::Topic_Table_Data& subscribe,
          kt::Topic_Read_Result& result)
{
    pugi::xml_document doc;
    if (!kt::Load_Xml_Bytes(bytes, doc).ok)
        return false;
    result = kt::Read_Topic_Document(doc, publish, subscribe);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader resets the tables first, so they are made once.
    static kt::Topic_Table_Data publish(kt::Topic_Table_Kind::Publish);
    static kt::Topic_Table_Data subscribe(kt::Topic_Table_Kind::Subscribe);
    static kt::Topic_Table_Data publish_again(kt::Topic_Table_Kind::Publish);
    static kt::Topic_Table_Data subscribe_again(kt::Topic_Table_Kind::Subscribe);
    kt::Topic_Read_Result result;
    if (!Read(kt::fuzz::Input_Bytes(data, size), publish, subscribe, result))
        return 0;
    const QByteArray written = kt::Serialize_Topic_Document(publish, subscribe);

    kt::Topic_Read_Result again;
    if (!Read(written, publish_again, subscribe_again, again) || !again.Ok() || !again.warnings.isEmpty())
        __builtin_trap();
    if (kt::Serialize_Topic_Document(publish_again, subscribe_again) != written)
        __builtin_trap();
    return 0;
}

// XML texts: parsing as given and with the header repaired, reading nodes and attributes,
// finding paths, and writing the document out again.
#include "FuzzSupport.h"

#include "lib/XmlUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = fuzz::View(data, size);
    (void)kt::NormalizeXMLHeader(in);
    (void)kt::AnswerLines(in);
    for (int pass = 0; pass < 2; ++pass) {
        try {
            kt::XmlDocument doc = pass == 0 ? kt::LoadXMLText(in) : kt::LoadXMLTextNormalized(in);
            const kt::XmlNode root = doc.DocumentElement();
            if (root) {
                (void)root.Name();
                (void)root.Text();
                (void)kt::GetXMLAttr(root, "Msg");
                (void)kt::FindOrCreateNode(root, "a/b", false);
            }
            (void)doc.ToText();
        } catch (const std::exception&) {
        }
    }
    return 0;
}

#include "foundation/property_filer.h"

namespace tessaly {

void TPropertyWriter::DefineProperty(const QString& name, const ReadProc&, const WriteProc& write,
                                     bool hasData)
{
    // A property with no data, or with no write function, is not collected.
    if (hasData && write)
        Properties.append({name, write()});
}

TPropertyList TPropertyWriter::Write(TPersistent& object)
{
    TPropertyWriter writer;
    object.DefineProperties(writer);
    return writer.Properties;
}

void TPropertyReader::DefineProperty(const QString& name, const ReadProc& read, const WriteProc&, bool)
{
    if (!read)
        return;
    // Linear search in which the first stored pair with an exactly equal name wins; later
    // duplicates are ignored.
    for (const auto& [stored, value] : m_properties) {
        if (stored == name) {
            read(value);
            return;
        }
    }
}

// Builds a temporary reader over the list and lets the object define its properties into it.
void TPropertyReader::Read(TPersistent& object, const TPropertyList& properties)
{
    TPropertyReader reader(properties);
    object.DefineProperties(reader);
}

} // namespace tessaly

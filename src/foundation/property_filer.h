#pragma once

#include <functional>
#include <utility>
#include <QList>
#include <QString>
#include <QVariant>

#include "foundation/persistent.h"

namespace tessaly {

// Streams the defined properties of a persistent object (its `DefineProperties`). A property is a
// name with a value: an integer, a string, or a list of integers (a QVariantList).
class TPropertyFiler {
public:
    using ReadProc = std::function<void(const QVariant& value)>;
    using WriteProc = std::function<QVariant()>;

    virtual ~TPropertyFiler() = default;
    // `hasData` says whether the property carries information; a writer skips it when it does not.
    virtual void DefineProperty(const QString& name, const ReadProc& read, const WriteProc& write,
                                bool hasData) = 0;
};

using TPropertyList = QList<std::pair<QString, QVariant>>;

// Collects the properties an object defines, in the order it defines them.
class TPropertyWriter final : public TPropertyFiler {
public:
    void DefineProperty(const QString& name, const ReadProc& read, const WriteProc& write,
                        bool hasData) override;
    // Convenience: the properties of one object.
    static TPropertyList Write(TPersistent& object);

    TPropertyList Properties;
};

// Gives each defined property its stored value; a property that was not stored is not read.
class TPropertyReader final : public TPropertyFiler {
public:
    explicit TPropertyReader(TPropertyList properties) : m_properties(std::move(properties)) {}
    void DefineProperty(const QString& name, const ReadProc& read, const WriteProc& write,
                        bool hasData) override;
    static void Read(TPersistent& object, const TPropertyList& properties);

private:
    TPropertyList m_properties;
};

} // namespace tessaly

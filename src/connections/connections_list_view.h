#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaly {

class TRegisteredConnection;

// What the connections list needs of the list view it keeps in step: items with a caption, two
// sub-items ("Version", "Last Connection") and a reference to their connection. The connections
// window implements it over its widget; headless code uses ConnectionsMemoryListView.
class ConnectionsListView {
public:
    virtual ~ConnectionsListView() = default;

    // Appends an item, selects and focuses it; returns its index.
    virtual int AddItem(const QString& caption, const QStringList& subItems, const TRegisteredConnection* data) = 0;
    virtual void SetItem(int index, const QString& caption, const QStringList& subItems) = 0;
    virtual void RemoveItem(int index) = 0;
    virtual int Count() const = 0;
    virtual const TRegisteredConnection* ItemData(int index) const = 0;
    // Lets the user interface catch up after an interactive add; nothing by default.
    virtual void ProcessPendingEvents() {}
};

// A list view with no screen: rows of texts.
class ConnectionsMemoryListView : public ConnectionsListView {
public:
    struct Row {
        QString caption;
        QStringList subItems;
        const TRegisteredConnection* data = nullptr;
    };

    int AddItem(const QString& caption, const QStringList& subItems, const TRegisteredConnection* data) override
    {
        rows.append({caption, subItems, data});
        selected = int(rows.size()) - 1;
        return selected;
    }
    void SetItem(int index, const QString& caption, const QStringList& subItems) override
    {
        if (index >= 0 && index < rows.size()) {
            rows[index].caption = caption;
            rows[index].subItems = subItems;
        }
    }
    void RemoveItem(int index) override
    {
        if (index >= 0 && index < rows.size())
            rows.removeAt(index);
        if (selected >= rows.size())
            selected = int(rows.size()) - 1;
    }
    int Count() const override { return int(rows.size()); }
    const TRegisteredConnection* ItemData(int index) const override
    {
        return index >= 0 && index < rows.size() ? rows[index].data : nullptr;
    }

    QList<Row> rows;
    int selected = -1;
};

} // namespace tessaly

// The help window: the user guide's pages in a browser, with the contents and a search by words beside
// them. One window serves the whole program; asking for a topic brings it to the front on that page.
#pragma once

#include <QPointer>
#include <QWidget>

#include "help/help_guide.h"

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace tessaly::help {

class TfrmHelp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* parent = nullptr, HelpGuide guide = HelpGuide());

    // Opens the page of a topic (the contents for an unknown one).
    void ShowTopic(const QString& topic);
    void ShowPage(const QString& page);
    QString CurrentPage() const;

    QTextBrowser* Browser() const { return m_browser; }
    QTreeWidget* ContentsTree() const { return m_contents; }
    QLineEdit* SearchBox() const { return m_searchBox; }
    QListWidget* SearchResults() const { return m_results; }

    // The program's help window, made on first use.
    static TfrmHelp* Instance();

private:
    void FillContents();
    void RunSearch();
    void SelectInContents(const QString& page);

    HelpGuide m_guide;
    QTextBrowser* m_browser = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_searchBox = nullptr;
    QListWidget* m_results = nullptr;
};

// Opens the help window on a topic's page, or on the page of a window's topic.
void ShowHelpTopic(const QString& topic);
void ShowHelpFor(const QWidget* window);

// Installed once on the application: F1 in a dialog or a window other than the main window opens the
// page of that window's topic (the main window's F1 is its Help -> Contents command).
class HelpKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tessaly::help

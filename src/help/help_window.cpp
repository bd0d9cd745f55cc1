/*
 * Builds the help window: a tab pair holding the contents tree and the search list, beside a
 * QTextBrowser that shows guide pages as Markdown. The tree, search results, Home and topic
 * requests all reach a page through ShowPage, which turns a page name into a qrc: or file: URL.
 * The browser's sourceChanged signal then syncs the tree selection and the window title, and Back
 * and Forward follow the browser's own history. One window is shared through Instance, and
 * ShowHelpTopic reparents it above any modal dialog. HelpKeyFilter, installed on the application,
 * turns an unmodified F1 into help on the window's topic.
 */
#include "help/help_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "help/help_topics.h"

namespace tessaly::help {

namespace {

constexpr int PageRole = Qt::UserRole;

// For example, root ":/guide" and page "a.md" give "qrc:/guide/a.md". Any root not starting with
// ':' is taken as a folder on disk.
QUrl UrlOfPage(const QString& root, const QString& page)
{
    // qrc:/guide/page.md for the built-in guide, file:///…/page.md for a guide on disk
    if (root.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + root + QLatin1Char('/') + page);
    return QUrl::fromLocalFile(root + QLatin1Char('/') + page);
}

// Keeps only the last segment of the URL's path, so a page maps to its bare file name. An empty
// URL gives an empty string.
QString PageOfUrl(const QUrl& url)
{
    return url.path().section(QLatin1Char('/'), -1);
}

// Pictures of whole windows are wider than the page: shown scaled down to a readable width.
class GuideBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    static constexpr int PictureWidth = 680;

    // Only image resources are touched, and only when wider than PictureWidth. For example, a
    // picture 1360 pixels wide comes back 680 wide, with its height halved. The base loader may
    // return a QImage or raw bytes, so both are decoded. Anything that fails to decode is returned
    // as loaded.
    QVariant loadResource(int type, const QUrl& name) override
    {
        const QVariant loaded = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::ImageResource)
            return loaded;
        QImage image = loaded.typeId() == QMetaType::QImage ? loaded.value<QImage>() : QImage::fromData(loaded.toByteArray());
        if (image.isNull() || image.width() <= PictureWidth)
            return loaded;
        return image.scaledToWidth(PictureWidth, Qt::SmoothTransformation);
    }
};

} // namespace

// The guide is held by value, and the default reads the built-in resources. All widgets are
// created before FillContents runs at the end, so the tree exists when it is filled.
TfrmHelp::TfrmHelp(QWidget* parent, HelpGuide guide) : QWidget(parent, Qt::Window), m_guide(std::move(guide))
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Tessaly Help"));
    resize(1000, 700);

    m_browser = new GuideBrowser(this);
    // External links go to the system's browser. Links between guide pages are followed in place
    // and enter the back history.
    m_browser->setOpenExternalLinks(true);
    m_browser->setOpenLinks(true);

    m_contents = new QTreeWidget(this);
    m_contents->setHeaderHidden(true);
    // Activation (Enter or double-click) and a single click both open the item's page, whose name
    // is stored under PageRole.
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        ShowPage(item->data(0, PageRole).toString());
    });
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        ShowPage(item->data(0, PageRole).toString());
    });

    auto* searchPage = new QWidget(this);
    m_searchBox = new QLineEdit(searchPage);
    m_searchBox->setPlaceholderText(QStringLiteral("Words to find"));
    m_searchBox->setClearButtonEnabled(true);
    m_results = new QListWidget(searchPage);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(m_searchBox);
    searchLayout->addWidget(m_results);
    connect(m_searchBox, &QLineEdit::returnPressed, this, &TfrmHelp::RunSearch);
    // The search runs on every keystroke as well as on Enter. Clearing the box empties the list,
    // since an empty query finds nothing.
    connect(m_searchBox, &QLineEdit::textChanged, this, &TfrmHelp::RunSearch);
    connect(m_results, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        ShowPage(item->data(PageRole).toString());
    });
    connect(m_results, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        ShowPage(item->data(PageRole).toString());
    });

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(m_contents, QStringLiteral("&Contents"));
    m_tabs->addTab(searchPage, QStringLiteral("&Search"));

    auto* tools = new QToolBar(this);
    QAction* back = tools->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("&Back"));
    back->setShortcut(QKeySequence::Back);
    QAction* forward = tools->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("&Forward"));
    forward->setShortcut(QKeySequence::Forward);
    QAction* home = tools->addAction(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("&Home"));
    QAction* find = tools->addAction(QStringLiteral("Find"));
    find->setShortcut(QKeySequence::Find);
    find->setVisible(false);
    addAction(find);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, [this] { ShowPage(HelpGuide::StartPage()); });
    // Switches to the Search tab and selects the box's text, so typing replaces the last query.
    connect(find, &QAction::triggered, this, [this] {
        m_tabs->setCurrentIndex(1);
        m_searchBox->setFocus();
        m_searchBox->selectAll();
    });
    // Back and Forward enable and disable themselves from the browser's history.
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // Fires for every navigation, including back, forward and followed links, so the tree and the
    // title follow the page actually shown.
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        SelectInContents(PageOfUrl(url));
        setWindowTitle(QStringLiteral("Tessaly Help - ") + m_guide.Title(PageOfUrl(url)));
    });

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 740});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(splitter);

    FillContents();
}

void TfrmHelp::FillContents()
{
    m_contents->clear();
    QList<QTreeWidgetItem*> parents; // the last item of each level
    for (const ContentsEntry& entry : m_guide.Contents()) {
        // A level more than one deeper than the previous item is clamped; for example, a level-3
        // entry right after a level-0 one becomes level 1. The resize then drops the deeper
        // parents. At level 0 the list empties, and the item goes to the top of the tree.
        const int level = std::min<int>(entry.level, int(parents.size()));
        parents.resize(level);
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(m_contents) : new QTreeWidgetItem(parents.last());
        item->setText(0, entry.title);
        item->setData(0, PageRole, entry.page);
        parents.append(item);
    }
    m_contents->expandAll();
}

void TfrmHelp::RunSearch()
{
    m_results->clear();
    for (const SearchHit& hit : m_guide.Search(m_searchBox->text())) {
        auto* item = new QListWidgetItem(hit.title, m_results);
        item->setData(PageRole, hit.page);
    }
}

void TfrmHelp::SelectInContents(const QString& page)
{
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it)
        if ((*it)->data(0, PageRole).toString() == page) {
            // The tree's signals are blocked while the current item changes, so syncing from the
            // browser emits nothing back. Only the first item with that page is selected, and a
            // page absent from the contents leaves the selection as it was.
            const QSignalBlocker quiet(m_contents);
            m_contents->setCurrentItem(*it);
            return;
        }
}

void TfrmHelp::ShowTopic(const QString& topic)
{
    ShowPage(PageOfTopic(topic));
}

void TfrmHelp::ShowPage(const QString& page)
{
    // A page the guide lacks, such as an empty name, falls back to the start page instead of
    // leaving the browser blank.
    const QString target = m_guide.HasFile(page) ? page : HelpGuide::StartPage();
    // the browser resolves a page's links and pictures against the page's own address
    m_browser->setSource(UrlOfPage(m_guide.Root(), target), QTextDocument::MarkdownResource);
}

QString TfrmHelp::CurrentPage() const
{
    return PageOfUrl(m_browser->source());
}

TfrmHelp* TfrmHelp::Instance()
{
    // The window deletes itself on close, and QPointer then resets to null, so the next call
    // builds a fresh window.
    static QPointer<TfrmHelp> window;
    if (!window) {
        window = new TfrmHelp();
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return window;
}

void ShowHelpTopic(const QString& topic)
{
    TfrmHelp* window = TfrmHelp::Instance();
    // A modal dialog blocks every other window: the help window then lives above that dialog.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == window)
        owner = nullptr;
    // setParent is called only on a change, because it hides the widget and replaces its window
    // flags, hence Qt::Window is passed each time.
    if (window->parentWidget() != owner)
        window->setParent(owner, Qt::Window);
    window->ShowTopic(topic);
    // show is needed after setParent has hidden the window; raise and activateWindow then bring it
    // to the front.
    window->show();
    window->raise();
    window->activateWindow();
}

void ShowHelpFor(const QWidget* window)
{
    ShowHelpTopic(TopicOfWidget(window));
}

void HelpKeyFilter::Install()
{
    // The single filter is owned by the application. Later calls do nothing, and so do calls made
    // before a QApplication exists.
    static HelpKeyFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new HelpKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only a plain F1 press is handled; Shift+F1 and every other event pass through.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1
        || static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    const QWidget* focus = QApplication::focusWidget();
    // An application filter sees the key event at each widget it is delivered or propagated to.
    // Accepting it only at the focus widget, or at a window when nothing has focus, handles it
    // once.
    if (!widget || (focus ? widget != focus : !widget->isWindow()))
        return false; // only once, for the widget the key went to
    QWidget* window = widget->window();
    // F1 inside the help window itself is passed on as well.
    if (qobject_cast<TfrmHelp*>(window) || TopicOfWidget(window) == QLatin1String(ContentsTopic))
        return false; // the main window's own F1 command chooses by its active child
    ShowHelpFor(window);
    // Returning true consumes the key, so the widget does not also handle F1.
    return true;
}

} // namespace tessaly::help

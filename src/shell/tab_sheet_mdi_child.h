#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include "foundation/zan_object.h"

class QLabel;
class QMdiSubWindow;
class QMenu;
class QStatusBar;

namespace tessaly {

class TTabSheetMDIParent;

// A child window of the frame: its own tool bar, status bar and menus (merged into the frame's menu
// bar while it is active), a tab in the frame, a numbered caption with "*" while modified, a save
// question on close, and a processing text and icon in its status bar.
class TTabSheetMDIChild : public QMainWindow {
    Q_OBJECT
public:
    explicit TTabSheetMDIChild(TTabSheetMDIParent* frame, const QString& caption = QString());
    ~TTabSheetMDIChild() override;

    virtual void SetModified(bool value);
    virtual bool IsModified() const { return m_modified; }
    virtual void UpdateActions() {}
    virtual void SetWorkingFolder(const QString& folder) { m_workingFolder = folder.trimmed(); }
    QString WorkingFolder() const { return m_workingFolder; }
    virtual void OpenRecentFile(int index) { (void)index; }
    virtual void ConnectionChanged() {}
    // The application options changed (the main window's ApplyOptions); editor windows apply
    // their editor settings here.
    virtual void OptionsChanged() {}
    virtual QString GetWindowCaption() const { return m_title; }
    virtual QString GetTabCaption() const { return m_title; }
    virtual QString GetSaveQuestion() const { return QStringLiteral("Save '") + m_title + QLatin1Char('\''); }
    virtual int GetFileImageIndex(const QString& fileName) const { (void)fileName; return -1; }
    virtual void SetReadOnly(bool value) { m_readOnly = value; }
    bool ReadOnly() const { return m_readOnly; }
    virtual bool SaveChanges();
    // Asks to save when modified; the outcome is kept in CanClose().
    bool CloseQuery();

    void SetTitle(const QString& text);
    QString Title() const { return m_title; }
    QString WindowCaption() const { return m_windowCaption; }
    QString TabCaption() const { return m_tabCaption; }

    // A non-empty text replaces the panels until an empty one restores them.
    void SetStatusText(const QString& text);
    void SetProcessing(bool on);
    void SetProcessingText(const QString& text);
    bool Processing() const { return m_processing; }
    QString ProcessingText() const { return m_processingText; }
    void SetIconIndex(int index);
    int IconIndex() const { return m_iconIndex; }
    void SetTabImage(int index);

    // The frame's list; the child lists it under its recent-files menu when it has one.
    void SetRecentFiles(const QStringList* list);
    void RebuildRecentFilesMenu();
    void SetRecentFilesMenu(QMenu* menu) { m_recentFilesMenu = menu; }

    // Menus merged into the frame's menu bar while this child is active, in order.
    void AddChildMenu(QMenu* menu) { m_menus.append(menu); }
    const QList<QMenu*>& ChildMenus() const { return m_menus; }

    TTabSheetMDIParent* Frame() const { return m_frame; }
    QMdiSubWindow* SubWindow() const { return m_subWindow; }
    bool CanClose() const { return m_canClose; }
    QMessageBox::StandardButton LastSaveAnswer() const { return m_lastSaveAnswer; }
    virtual TZanError& Error() { return m_error; }
    QStatusBar* ChildStatusBar() const;
    QLabel* StatePanel() const { return m_statePanel; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void RecomputeCaptions();

private:
    friend class TTabSheetMDIParent;
    void UpdateStatePanel();

    bool m_queried = false; // the frame asked already during this close

    TTabSheetMDIParent* m_frame = nullptr;
    QMdiSubWindow* m_subWindow = nullptr;
    QString m_title;
    QString m_windowCaption;
    QString m_tabCaption;
    bool m_modified = false;
    bool m_canClose = true;
    QMessageBox::StandardButton m_lastSaveAnswer = QMessageBox::No;
    TZanError m_error;
    QString m_workingFolder;
    bool m_readOnly = false;
    bool m_processing = false;
    QString m_processingText;
    int m_iconIndex = 0;
    int m_processingIconIndex = 2;
    QLabel* m_iconPanel = nullptr;
    QLabel* m_statePanel = nullptr;
    QMenu* m_recentFilesMenu = nullptr;
    const QStringList* m_recentFiles = nullptr;
    QList<QMenu*> m_menus;
};

} // namespace tessaly

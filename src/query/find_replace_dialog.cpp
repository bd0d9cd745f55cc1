/*
 * Builds one modeless dialog that serves either as Find or, with an extra replace field and two
 * more buttons, as Replace. It only holds the search text and options. Its buttons emit signals,
 * and the window that owns it reads the fields back through the getters and runs the search.
 * Without the replace row, m_replace stays null, and the replace getter and setter allow for that.
 */
#include "query/find_replace_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessaly {

FindReplaceDialog::FindReplaceDialog(bool replace, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    // Modeless, so the user can keep editing while the dialog stays open.
    setModal(false);
    auto* form = new QFormLayout;
    m_find = new QLineEdit(this);
    form->addRow(QStringLiteral("Fi&nd what:"), m_find);
    if (replace) {
        m_replace = new QLineEdit(this);
        form->addRow(QStringLiteral("Re&place with:"), m_replace);
    }
    m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    m_wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    m_up = new QRadioButton(QStringLiteral("&Up"), direction);
    m_down = new QRadioButton(QStringLiteral("&Down"), direction);
    // Down is the default direction. Both radio buttons have the group box as parent, so checking
    // one unchecks the other.
    m_down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(m_wholeWord);
    left->addWidget(m_matchCase);
    left->addWidget(direction);
    auto* buttons = new QVBoxLayout;
    auto* findNext = new QPushButton(QStringLiteral("&Find Next"), this);
    // As the default button, it runs Find Next when Enter is pressed in a field.
    findNext->setDefault(true);
    buttons->addWidget(findNext);
    connect(findNext, &QPushButton::clicked, this, &FindReplaceDialog::FindNextRequested);
    if (replace) {
        auto* one = new QPushButton(QStringLiteral("&Replace"), this);
        auto* all = new QPushButton(QStringLiteral("Replace &All"), this);
        buttons->addWidget(one);
        buttons->addWidget(all);
        connect(one, &QPushButton::clicked, this, &FindReplaceDialog::ReplaceRequested);
        connect(all, &QPushButton::clicked, this, &FindReplaceDialog::ReplaceAllRequested);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // reject hides the dialog without destroying it, so its fields are still filled when it is
    // shown again.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    // Stretch factor 1 gives the fields the extra width. The button column keeps its size, and its
    // trailing stretch holds the buttons at the top.
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}

QString FindReplaceDialog::FindText() const { return m_find->text(); }
void FindReplaceDialog::SetFindText(const QString& text) { m_find->setText(text); }
// A Find dialog has no replace field and gives empty text.
QString FindReplaceDialog::ReplaceText() const { return m_replace ? m_replace->text() : QString(); }
void FindReplaceDialog::SetReplaceText(const QString& text)
{
    if (m_replace)
        m_replace->setText(text);
}
bool FindReplaceDialog::MatchCase() const { return m_matchCase->isChecked(); }
bool FindReplaceDialog::WholeWord() const { return m_wholeWord->isChecked(); }
bool FindReplaceDialog::Down() const { return m_down->isChecked(); }

void FindReplaceDialog::SetOptions(bool matchCase, bool wholeWord, bool down)
{
    // Only the wanted direction is checked; exclusivity clears the other.
    m_matchCase->setChecked(matchCase);
    m_wholeWord->setChecked(wholeWord);
    (down ? m_down : m_up)->setChecked(true);
}

} // namespace tessaly

// Which page of the user guide belongs to which window: each window names a help topic, and each topic
// opens one page of the guide.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace tessaly::help {

struct WindowTopic {
    const char* windowClass; // the window's class, without namespace
    const char* topic;
};

struct TopicPage {
    const char* topic;
    const char* page; // file of the guide, relative to its folder
};

// The topic of the start page (Help -> Contents, and every window without a topic of its own).
inline constexpr const char* ContentsTopic = "Contents";

const QList<WindowTopic>& WindowTopics();
const QList<TopicPage>& TopicPages();

// The topic a window names: its own class's, else the nearest base class's, else the contents.
QString TopicOfWidget(const QWidget* window);
QString TopicOfClass(const QString& windowClass);
// The guide page of a topic (the start page for an unknown topic).
QString PageOfTopic(const QString& topic);

} // namespace tessaly::help

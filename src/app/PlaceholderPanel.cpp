/*
 * Builds a small tool window with a fixed notice above the latest request text, and maps the panel
 * interface's show, hide, text and level calls onto this one widget.
 */
#include "app/PlaceholderPanel.h"

#include "app/WidgetWindow.h"
#include "foundation/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quorvane {

PlaceholderPanel::PlaceholderPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_request(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Quorvane"));
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(quorvane::tr("panel.placeholder_message"), this);
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    m_request->setTextFormat(Qt::PlainText); // a template's text is shown as typed
    m_request->setWordWrap(true);
    m_request->setObjectName(QStringLiteral("request"));
    layout->addWidget(message);
    layout->addWidget(m_request);
    resize(360, 160);
}

void PlaceholderPanel::showWithCues()
{
    show();
    raise();
    activateWindow();
}

void PlaceholderPanel::orderOut()
{
    hide();
}

// Replaces the previous text and leaves visibility alone, so showing the panel is a separate call;
// both flags are ignored here.
void PlaceholderPanel::useExternalCue(const QString& text, bool /*persistInRecents*/, bool /*asReply*/)
{
    m_request->setText(text);
}

void PlaceholderPanel::setLevel(WindowLevel level)
{
    applyWindowLevel(*this, level);
}

QString PlaceholderPanel::request() const
{
    return m_request->text();
}

} // namespace quorvane

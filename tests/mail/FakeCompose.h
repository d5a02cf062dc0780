#pragma once

// An in-memory mail program for the compose-window bridge: one application element with
// compose windows (From, To with one token per address, Cc, Bcc, Subject, a plain editor
// and a plug-in sidebar), a clipboard and the keys the bridge presses. Knobs make each
// step fail the way a real window can.

#include "platform/compose/AxApi.h"
#include "platform/compose/KeyEvents.h"
#include "platform/compose/Pasteboard.h"

#include <QList>
#include <QMap>

#include <functional>
#include <mutex>

namespace quorvane::test {

struct FakeWindow {
    AxElement id = 0;
    AxElement subjectField = 0, toField = 0, ccField = 0, bccField = 0, fromPopup = 0, editor = 0, sidebar = 0,
              anchor = 0;
    bool main = true;
    bool minimized = false;
};

class FakeCompose final : public AxApi, public KeyEvents, public Pasteboard {
public:
    FakeCompose();

    // ---- the scene -------------------------------------------------------------------
    // A compose window in front (focused and main); the others stay behind.
    FakeWindow& addWindow(const QString& subject, const QString& body, const QString& from = {},
                          const QString& to = {}, const QString& sessionID = {});
    FakeWindow& window(int index = 0) { return m_windows[index]; }
    void setValue(AxElement element, const QString& value);
    QString value(AxElement element) const;
    QString body(int window = 0) const { return value(m_windows[window].editor); }
    void setBody(const QString& text, int window = 0) { setValue(m_windows[window].editor, text); }
    std::pair<int, int> selection() const { return m_selection; }
    void setSelection(int start, int length) { m_selection = {start, length}; }
    AxElement focused() const { return m_focused; }
    void setFocused(AxElement element) { m_focused = element; }
    void setFocusedWindow(AxElement window) { m_focusedWindow = window; }
    // The rich text a copy of the editor puts beside the plain text (HTML); none: plain only.
    std::optional<QString> richBody;
    // The HTML of the last paste that carried some.
    std::optional<QString> lastPastedHtml;

    // ---- knobs -------------------------------------------------------------------------
    bool running = true;
    bool frontmost = true;
    bool markerBodyReadable = true;   // AXTextMarkerRangeForUIElement answers
    bool rangeSettable = true;        // AXSelectedTextRange settable
    bool markersSettable = true;      // AXSelectedTextMarkerRange settable
    bool focusSettable = true;        // the editor says it can take focus; setting it fails when false
    bool selectedTextReadable = true; // AXSelectedText answers
    bool copyWorks = true;
    bool pasteLands = true;
    int wrapWidth = 0;                // > 0: Shift+Down stops after this many characters of a long line
    QList<std::pair<int, int>> failingKeys;
    // Runs after every key press (the user acting behind the bridge's back).
    std::function<void(int key, int modifiers)> afterKey;
    // Runs after every clipboard write, and before every read of the body's text.
    std::function<void()> afterClipboardWrite;
    std::function<void()> beforeBodyRead;

    QList<std::pair<int, int>> keys() const { return m_keys; }
    QList<PasteboardItem> clipboard() const { return m_clipboard; }
    void setClipboard(QList<PasteboardItem> items) { m_clipboard = std::move(items); }

    // ---- AxApi ----------------------------------------------------------------------------
    std::optional<AxElement> mailApplication() override;
    bool mailIsFrontmost() override { return running && frontmost; }
    void activateMail() override { frontmost = running; }
    std::optional<nlohmann::json> attribute(AxElement element, const QString& name) override;
    bool isSettable(AxElement element, const QString& name) override;
    bool setAttribute(AxElement element, const QString& name, const nlohmann::json& value) override;
    QStringList parameterizedAttributeNames(AxElement element) override;
    std::optional<nlohmann::json> parameterizedAttribute(AxElement element, const QString& name,
                                                         const nlohmann::json& parameter) override;
    // ---- KeyEvents ------------------------------------------------------------------------
    bool post(int key, int modifiers) override;
    // ---- Pasteboard -----------------------------------------------------------------------
    QList<PasteboardItem> items() override { return m_clipboard; }
    bool writeItems(const QList<PasteboardItem>& items) override
    {
        m_clipboard = items;
        if (afterClipboardWrite)
            afterClipboardWrite();
        return true;
    }
    std::optional<QString> string() override;

private:
    struct Node {
        QString role, subrole, identifier;
        AxElement parent = 0;
        QList<AxElement> children;
        QString value;
    };
    AxElement add(const QString& role, AxElement parent, const QString& identifier = {});
    void retoken(AxElement field);
    FakeWindow* windowOf(AxElement element);
    bool isEditor(AxElement element) const;
    // Where Shift+End stops from `from`, and whether a wrapped line stopped it early.
    std::pair<int, bool> lineEnd(const QString& text, int from) const;

    AxElement m_next = 2;
    QMap<AxElement, Node> m_nodes;
    QList<FakeWindow> m_windows;
    AxElement m_focused = 0;
    AxElement m_focusedWindow = 0;
    std::pair<int, int> m_selection{0, 0};
    QList<PasteboardItem> m_clipboard;
    QList<std::pair<int, int>> m_keys;
};

} // namespace quorvane::test

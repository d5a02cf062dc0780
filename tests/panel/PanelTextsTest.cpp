// Every text the panel shows has an English text in the panel's string table (or in the
// table of an area below it, where the key is shared), and each format takes the arguments
// its callers pass. Later sections add their keys to the table below.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Streams one translation file and maps each message id to its text. A file that cannot be opened
// gives an empty map, not an error, so the caller must check where an empty table matters.
QHash<QString, QString> englishTexts(const QString& file)
{
    // Filled as the reader goes, so a key that occurs twice in one file keeps its last text.
    QHash<QString, QString> texts;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&f);
    // Carries the id from a message's start tag to the translation inside it. A message without an
    // id attribute sets this to an empty string, which makes the next branch skip its translation
    // instead of filing it under the previous message's id.
    QString id;
    // atEnd() also turns true after a parse error, so malformed XML ends the loop and the texts
    // read up to that point are returned.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"message")
            id = xml.attributes().value(QStringLiteral("id")).toString();
        else if (xml.isStartElement() && xml.name() == u"translation" && !id.isEmpty())
            texts.insert(id, xml.readElementText());
    }
    return texts;
}

// Returns the highest place marker in a text, not the number of markers: "%1 of %2" gives 2, "%1
// and %1" gives 1, and a text without markers, or with a bare "100%", gives 0.
int highestArgument(const QString& text)
{
    int highest = 0;
    // One digit is captured, so "%12" counts as marker 1 followed by a "2". The expression is
    // static because the function runs once for each key in the table, and compiling it again each
    // time would be wasted work.
    static const QRegularExpression marker(QStringLiteral("%(\\d)"));
    for (const QRegularExpressionMatch& m : marker.globalMatch(text))
        highest = std::max(highest, m.captured(1).toInt());
    return highest;
}

// Looks up each listed key in the panel's table first and then in the merged tables of the lower
// areas, checks the text and its markers, and finally checks that the two sets of keys do not
// overlap.
TEST(PanelTextsTest, EveryKeyHasAnEnglishTextTakingItsArguments)
{
    // The tables are read as .ts files from the source tree, so the test sees an edited text
    // without a translation build. QUORVANE_SOURCE_DIR has to be a string literal, since it is
    // joined to "/i18n/" by literal concatenation.
    const QString i18n = QStringLiteral(QUORVANE_SOURCE_DIR "/i18n/");
    const QHash<QString, QString> panel = englishTexts(i18n + QStringLiteral("panel.ts"));
    // Stops here if the panel table is missing, unreadable or empty. Going on would report nearly
    // the whole key list as failures and hide the real cause.
    ASSERT_FALSE(panel.isEmpty());
    // The areas the panel builds on.
    QHash<QString, QString> below;
    // Inserting one hash into another replaces the values of keys both hold, so when two areas
    // declare the same key, the area later in this list supplies the text. An area added below the
    // panel has to be named here before its keys can be found.
    for (const char* area : {"foundation", "platform", "settings", "shell", "ui", "mail", "records", "providers",
                             "style", "drafting"})
        below.insert(englishTexts(i18n + QString::fromLatin1(area) + QStringLiteral(".ts")));

    // The number is the highest place marker the English text must contain, which is how many
    // arguments the callers pass. "actions.export_result" with 3 therefore needs a text that
    // reaches %3, while 0 demands a text without any marker. A key that is used by the panel but
    // not listed here is not checked for a text.
    const std::pair<const char*, int> keys[] = {
        {"action.undo", 0},
        {"my_actions.title", 0},
        {"panel.cheatsheet_title", 0},
        {"panel.cheat_reply", 0},
        {"panel.cheat_reply_styled", 0},
        {"panel.cheat_summarize", 0},
        {"panel.cheat_actions", 0},
        {"panel.cheat_translate", 0},
        {"panel.cheat_improve", 0},
        {"panel.pill_freeform", 0},
        {"panel.regenerate", 0},
        {"panel.cheat_panel", 0},
        {"panel.cheat_dismiss", 0},
        {"panel.toast_first_insert_hint", 0},
        {"panel.followup_save_failed", 0},
        {"panel.followup_scheduled", 1},
        {"panel.followup_notifications_denied", 1},
        {"panel.followup_notification_failed", 1},
        {"panel.tour.welcome", 0},
        {"panel.tour.close", 0},
        {"panel.tour.got_it", 0},
        {"panel.tour.b1_title", 0}, {"panel.tour.b1_body", 0},
        {"panel.tour.b2_title", 0}, {"panel.tour.b2_body", 0},
        {"panel.tour.b3_title", 0}, {"panel.tour.b3_body", 0},
        {"panel.tour.b4_title", 0}, {"panel.tour.b4_body", 0},
        {"panel.tour.b5_title", 0}, {"panel.tour.b5_body", 0},
        {"panel.tour.b6_title", 0}, {"panel.tour.b6_body", 0},
        {"panel.claude_nudge.title", 0},
        {"panel.claude_nudge.subtitle", 0},
        {"panel.claude_nudge.body", 0},
        {"panel.claude_nudge.console_link", 0},
        {"panel.claude_nudge.bring_back", 0},
        {"panel.claude_nudge.keep_apple", 0},
        {"panel.claude_nudge.switch_now", 0},
        // The footer and the banners.
        {"panel.subtitle_streaming", 0},
        {"panel.status_generating_local_help", 0},
        {"panel.status_generating_cloud_help", 0},
        {"panel.status_updating_mail", 0},
        {"panel.status_updating_mail_help", 0},
        {"panel.subtitle_waiting_selection", 0},
        {"panel.subtitle_blocked", 0},
        {"panel.subtitle_ready", 0},
        {"panel.status_ready_help", 0},
        {"onb.ai_setup_cta", 0},
        {"panel.footer_free_suffix", 0},
        {"panel.workspace_help", 0},
        {"panel.provider_chip_help", 0},
        {"panel.commands_help", 0},
        {"panel.refresh_help", 0},
        {"panel.cheatsheet_help", 0},
        {"panel.show_tour_help", 0},
        {"mail_extension.restart_menu", 0},
        {"menu.open_panel", 0},
        {"menu.workspace", 0},
        {"menu.mark_spam", 0},
        {"menu.create_spam_rule", 0},
        {"menu.settings", 0},
        {"menu.request_access", 0},
        {"menu.diagnose", 0},
        {"menu.check_for_updates", 0},
        {"menu.whats_new", 0},
        {"menu.help", 0},
        {"menu.about", 0},
        {"menu.quit_full", 0},
        {"settings.providers", 0},
        {"panel.killswitch_banner_title", 0},
        {"panel.killswitch_switch_provider", 0},
        {"panel.switch_provider_body", 0},
        {"panel.banner.mail_title", 0},
        {"panel.banner.mail_detail", 0},
        {"panel.banner.restart", 0},
        {"panel.banner.grant", 0},
        {"panel.banner.access_title", 0},
        {"panel.banner.access_detail", 0},
        {"panel.banner.access_reset", 0},
        {"panel.banner.access_after_title", 0},
        {"panel.banner.access_after_detail", 0},
        {"panel.banner.cancel", 0},
        {"panel.banner.restart_failed", 0},
        {"panel.claude_upgrade_title", 0},
        {"panel.claude_upgrade_body", 0},
        {"panel.claude_upgrade_action", 0},
        {"panel.claude_upgrade_dismiss", 0},
        {"onb.access_reset_alert_title", 0},
        {"onb.access_reset_alert_body", 0},
        {"onb.access_reset_alert_relaunch", 0},
        {"onb.access_reset_alert_cancel", 0},
        {"panel.footer_awaiting", 1},
        {"panel.switch_provider_title", 2},
        {"panel.switch_provider_action", 1},
        {"panel.sender_chip_past", 1},
        {"panel.contextual_sender", 0},
        {"panel.context_mail_shows", 1},
        {"panel.context_pin_help", 0},
        {"panel.context_unpin_help", 0},
        {"panel.context_pinned_drift", 0},
        {"panel.context_improving_draft", 0},
        {"panel.context_mail_error", 0},
        {"panel.context_grant_now", 0},
        {"panel.context_no_email", 0},
        {"panel.context_no_email_hint", 0},
        {"panel.context_no_email_grant", 0},
        {"panel.context_open_mail_help", 0},
        {"panel.reply_all", 0},
        {"panel.reply_all_help", 0},
        {"panel.sender_info_title", 1},
        {"panel.sender_info_total", 1},
        {"panel.sender_info_first", 1},
        {"panel.sender_info_last", 1},
        {"panel.sender_info_topics", 1},
        {"panel.sender_info_avg_words", 1},
        {"panel.inbox_reset_review_pending", 0},
        {"panel.inbox_reset_review_pending_help", 0},
        {"panel.inbox_reset_verification_pending", 0},
        {"panel.inbox_reset_verification_pending_help", 0},
        {"panel.inbox_cleanup_teaser_title", 0},
        {"panel.inbox_cleanup_teaser_dismiss", 0},
        {"panel.inbox_cleanup_teaser_body", 0},
        {"panel.inbox_cleanup_teaser_action", 0},
        {"panel.empty_no_selection_title", 0},
        {"panel.empty_no_selection_body", 0},
        {"panel.toast_copied", 0},
        {"panel.graduation_offer", 0},
        {"panel.graduation_open_full", 0},
        {"common.close", 0},
        {"alert.ok", 0},
        {"panel.disabled.add_key", 0},
        {"error.ai_missing_key", 0},
        // Delivery, the row under the answer and the action items.
        {"panel.toast_inserted", 0},
        {"panel.toast.send_hint", 0},
        {"panel.toast_archive_failed", 0},
        {"panel.toast_draft_replaced", 0},
        {"panel.toast_inserted_archived", 0},
        {"panel.toast_unarchived", 1},
        {"panel.insert_reply", 0},
        {"panel.inserting_reply", 0},
        {"panel.replace_draft", 0},
        {"panel.replacing_draft", 0},
        {"panel.copy_label", 0},
        {"panel.copying", 0},
        {"panel.insert_archive", 0},
        {"actions.review_button", 0},
        {"actions.review_button_help", 0},
        {"panel.followup_schedule", 0},
        {"panel.followup_schedule_help", 0},
        {"panel.followup_3days", 0},
        {"panel.followup_1week", 0},
        {"panel.followup_2weeks", 0},
        {"a11y.panel_regenerate", 0},
        {"a11y.panel_copy", 0},
        {"panel.view_request_log_help", 0},
        {"actions.none_found", 0},
        {"actions.export_done", 1},
        {"actions.title_with_owner", 2},
        {"actions.owner_note", 1},
        {"actions.export_result", 3},
        {"actions.export_attention", 3},
        {"activity.action_items_export", 0},
        {"actions.review_title", 0},
        {"actions.export_selected", 0},
        {"actions.exporting", 0},
        {"actions.include_item", 0},
        {"actions.title_placeholder", 0},
        {"actions.destination_label", 0},
        {"actions.destination_reminders", 0},
        {"actions.destination_calendar", 0},
    };
    // The checks in this loop are EXPECT, not ASSERT, so a single run names every key that is
    // wrong.
    for (const auto& [key, arguments] : keys) {
        const QString id = QString::fromLatin1(key);
        // value() gives an empty string for a key that neither map holds, so a missing key and an
        // empty translation fail the same check below.
        const QString text = panel.contains(id) ? panel.value(id) : below.value(id);
        // Trimming makes a translation of spaces or line breaks count as missing.
        EXPECT_FALSE(text.trimmed().isEmpty()) << key << " has no English text";
        // The comparison is exact in both directions: a key listed with 1 fails if its text has no
        // marker, and also if its text reaches %2. A missing text counts as 0, so a key that takes
        // arguments then fails here as well.
        EXPECT_EQ(highestArgument(text), arguments) << key;
    }
    // One table per key: the panel's own keys are not declared again below it.
    for (auto it = panel.cbegin(); it != panel.cend(); ++it)
        EXPECT_FALSE(below.contains(it.key())) << it.key().toStdString() << " is declared twice";
}

} // namespace

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="cost.cap_daily_title">
        <source>Daily spending cap reached</source>
        <translation>Daily spending cap reached</translation>
    </message>
    <message id="cost.cap_daily_body">
        <source>You have spent about $%1 on AI requests today, which reaches your daily cap.</source>
        <translation>You have spent about $%1 on AI requests today, which reaches your daily cap.</translation>
    </message>
    <message id="cost.cap_monthly_title">
        <source>Monthly spending cap reached</source>
        <translation>Monthly spending cap reached</translation>
    </message>
    <message id="cost.cap_monthly_body">
        <source>You have spent about $%1 on AI requests this month, which reaches your monthly cap.</source>
        <translation>You have spent about $%1 on AI requests this month, which reaches your monthly cap.</translation>
    </message>
    <message id="activity.interrupted">
        <source>Interrupted when Quorvane quit before this finished.</source>
        <translation>Interrupted when Quorvane quit before this finished.</translation>
    </message>
    <message id="activity.error_safe_detail">
        <source>Something went wrong (%1).</source>
        <translation>Something went wrong (%1).</translation>
    </message>
    <message id="timesaved.minutes">
        <source>%1 min saved</source>
        <translation>%1 min saved</translation>
    </message>
    <message id="timesaved.hours">
        <source>%1 h saved</source>
        <translation>%1 h saved</translation>
    </message>
    <message id="activity.title">
        <source>Activity</source>
        <translation>Activity</translation>
    </message>
    <message id="activity.subtitle">
        <source>What Quorvane did for you, newest first.</source>
        <translation>What Quorvane did for you, newest first.</translation>
    </message>
    <message id="activity.clear">
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message id="activity.cleared">
        <source>History cleared.</source>
        <translation>History cleared.</translation>
    </message>
    <message id="action.undo">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="activity.persistence_error">
        <source>Activity history can’t be saved right now. New entries are kept until Quorvane quits.</source>
        <translation>Activity history can’t be saved right now. New entries are kept until Quorvane quits.</translation>
    </message>
    <message id="activity.empty_title">
        <source>No activity yet</source>
        <translation>No activity yet</translation>
    </message>
    <message id="activity.empty_body">
        <source>Replies, rewrites and clean-ups Quorvane does for you will show up here.</source>
        <translation>Replies, rewrites and clean-ups Quorvane does for you will show up here.</translation>
    </message>
    <message id="activity.clear_confirm_title">
        <source>Clear activity history?</source>
        <translation>Clear activity history?</translation>
    </message>
    <message id="activity.clear_confirm_body">
        <source>Every entry is removed. You can undo this right afterwards.</source>
        <translation>Every entry is removed. You can undo this right afterwards.</translation>
    </message>
    <message id="activity.clear_confirm_action">
        <source>Clear History</source>
        <translation>Clear History</translation>
    </message>
    <message id="alert.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="activity.dismiss">
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message id="activity.items" numerus="yes">
        <source>%Ln item(s)</source>
        <translation>
            <numerusform>%Ln item</numerusform>
            <numerusform>%Ln items</numerusform>
        </translation>
    </message>
    <message id="activity.status.proposed">
        <source>Proposed</source>
        <translation>Proposed</translation>
    </message>
    <message id="activity.status.working">
        <source>Working</source>
        <translation>Working</translation>
    </message>
    <message id="activity.status.succeeded">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="activity.status.partiallySucceeded">
        <source>Partly done</source>
        <translation>Partly done</translation>
    </message>
    <message id="activity.status.failed">
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message id="activity.status.undone">
        <source>Undone</source>
        <translation>Undone</translation>
    </message>
    <message id="activity.status.dismissed">
        <source>Dismissed</source>
        <translation>Dismissed</translation>
    </message>
    <message id="activity.origin.user">
        <source>You</source>
        <translation>You</translation>
    </message>
    <message id="activity.origin.quorvaneSuggestion">
        <source>Suggested</source>
        <translation>Suggested</translation>
    </message>
    <message id="activity.origin.learnedChoice">
        <source>Learned</source>
        <translation>Learned</translation>
    </message>
    <message id="activity.origin.recovery">
        <source>Recovery</source>
        <translation>Recovery</translation>
    </message>
    <message id="activity.time.seconds">
        <source>%1 sec ago</source>
        <translation>%1 sec ago</translation>
    </message>
    <message id="activity.time.minutes">
        <source>%1 min ago</source>
        <translation>%1 min ago</translation>
    </message>
    <message id="activity.time.hours">
        <source>%1 hr ago</source>
        <translation>%1 hr ago</translation>
    </message>
    <message id="activity.time.days">
        <source>%1 d ago</source>
        <translation>%1 d ago</translation>
    </message>
</context>
</TS>

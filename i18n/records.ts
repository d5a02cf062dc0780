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
</context>
</TS>

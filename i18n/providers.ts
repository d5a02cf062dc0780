<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="providers.error.unknown">
        <source>Something went wrong while talking to the AI provider.</source>
        <translation>Something went wrong while talking to the AI provider.</translation>
    </message>
    <message id="error.provider_http">
        <source>The AI provider answered with HTTP %1: %2</source>
        <translation>The AI provider answered with HTTP %1: %2</translation>
    </message>
    <message id="error.ai_missing_key">
        <source>No API key is set for this AI provider. Add one in Settings.</source>
        <translation>No API key is set for this AI provider. Add one in Settings.</translation>
    </message>
    <message id="error.provider_decode">
        <source>The AI provider's answer could not be read.</source>
        <translation>The AI provider's answer could not be read.</translation>
    </message>
    <message id="provider.masking_timed_out">
        <source>Personal details in this request could not be checked in time, so it was not sent. Shorten the text and try again.</source>
        <translation>Personal details in this request could not be checked in time, so it was not sent. Shorten the text and try again.</translation>
    </message>
    <message id="error.offline">
        <source>You're offline. Check your network connection and try again.</source>
        <translation>You're offline. Check your network connection and try again.</translation>
    </message>
    <message id="error.provider_killswitched">
        <source>This AI provider has been switched off for now: %1</source>
        <translation>This AI provider has been switched off for now: %1</translation>
    </message>
    <message id="error.build_below_minimum">
        <source>This version of Quorvane is too old to use AI features. Please update to the latest version.</source>
        <translation>This version of Quorvane is too old to use AI features. Please update to the latest version.</translation>
    </message>
    <message id="error.provider_stream">
        <source>The AI provider stopped with an error: %1</source>
        <translation>The AI provider stopped with an error: %1</translation>
    </message>
    <message id="provider.readiness.ollama_loopback_only">
        <source>Ollama can only be reached on this computer. Use an address such as http://127.0.0.1:11434.</source>
        <translation>Ollama can only be reached on this computer. Use an address such as http://127.0.0.1:11434.</translation>
    </message>
    <message id="provider.readiness.localopenai_loopback_only">
        <source>The local server can only be reached on this computer. Use an address such as http://127.0.0.1:8000.</source>
        <translation>The local server can only be reached on this computer. Use an address such as http://127.0.0.1:8000.</translation>
    </message>
    <message id="provider.readiness.localopenai_no_models">
        <source>The local server lists no models. Load a model in the server, then try again.</source>
        <translation>The local server lists no models. Load a model in the server, then try again.</translation>
    </message>
    <message id="provider.readiness.ollama_model_missing">
        <source>The model %1 is not installed in Ollama. Run “ollama pull %1”, then try again.</source>
        <translation>The model %1 is not installed in Ollama. Run “ollama pull %1”, then try again.</translation>
    </message>
    <message id="provider.readiness.localopenai_model_missing">
        <source>The local server does not list the model %1. Load it in the server or choose another model.</source>
        <translation>The local server does not list the model %1. Load it in the server or choose another model.</translation>
    </message>
    <message id="provider.readiness.apple_setup">
        <source>The on-device model is switched off or still getting ready. Check the system settings, then try again.</source>
        <translation>The on-device model is switched off or still getting ready. Check the system settings, then try again.</translation>
    </message>
    <message id="provider.readiness.apple_unavailable">
        <source>The on-device model is not available on this computer.</source>
        <translation>The on-device model is not available on this computer.</translation>
    </message>
    <message id="provider.readiness.ollama_unreachable">
        <source>Ollama is not running. Start Ollama, then try again.</source>
        <translation>Ollama is not running. Start Ollama, then try again.</translation>
    </message>
    <message id="provider.readiness.ollama_invalid">
        <source>Ollama gave an answer that could not be used. Check the address in Settings.</source>
        <translation>Ollama gave an answer that could not be used. Check the address in Settings.</translation>
    </message>
    <message id="provider.readiness.localopenai_unreachable">
        <source>The local server is not running. Start it, then try again.</source>
        <translation>The local server is not running. Start it, then try again.</translation>
    </message>
    <message id="provider.readiness.localopenai_invalid">
        <source>The local server gave an answer that could not be used. Check the address in Settings.</source>
        <translation>The local server gave an answer that could not be used. Check the address in Settings.</translation>
    </message>
    <message id="provider.readiness.localopenai_unauthorized">
        <source>The local server refused the API key. Check the key in Settings.</source>
        <translation>The local server refused the API key. Check the key in Settings.</translation>
    </message>
    <message id="panel.disabled.add_key">
        <source>Add an API key for this provider in Settings.</source>
        <translation>Add an API key for this provider in Settings.</translation>
    </message>
    <message id="provider.readiness.status_setup_needed">
        <source>Setup needed</source>
        <translation>Setup needed</translation>
    </message>
    <message id="provider.readiness.status_unavailable">
        <source>Unavailable</source>
        <translation>Unavailable</translation>
    </message>
    <message id="provider.readiness.status_checking">
        <source>Checking…</source>
        <translation>Checking…</translation>
    </message>
    <message id="provider.readiness.status_ready">
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message id="panel.status_ready_help">
        <source>Ready to draft.</source>
        <translation>Ready to draft.</translation>
    </message>
    <message id="provider.readiness.checking_detail">
        <source>Checking %1…</source>
        <translation>Checking %1…</translation>
    </message>
    <message id="provider.apple.requires_macos_26">
        <source>The on-device model is not available on this system. Choose another AI provider in Settings.</source>
        <translation>The on-device model is not available on this system. Choose another AI provider in Settings.</translation>
    </message>
    <message id="provider.apple.timeout">
        <source>The on-device model did not answer within %1.</source>
        <translation>The on-device model did not answer within %1.</translation>
    </message>
    <message id="providers.signin.apple">
        <source>Uses the system's own on-device model: no account and no key. Not every system offers one.</source>
        <translation>Uses the system's own on-device model: no account and no key. Not every system offers one.</translation>
    </message>
    <message id="providers.signin.ollama">
        <source>Install Ollama on this computer, download a model and keep Ollama running. No account or key needed.</source>
        <translation>Install Ollama on this computer, download a model and keep Ollama running. No account or key needed.</translation>
    </message>
    <message id="providers.signin.localopenai">
        <source>Start an OpenAI-compatible server on this computer (for example LM Studio or llama.cpp). A key is only needed if your server asks for one.</source>
        <translation>Start an OpenAI-compatible server on this computer (for example LM Studio or llama.cpp). A key is only needed if your server asks for one.</translation>
    </message>
    <message id="providers.signin.groq">
        <source>Sign up for a free Groq account and create an API key. The free tier has rate limits.</source>
        <translation>Sign up for a free Groq account and create an API key. The free tier has rate limits.</translation>
    </message>
    <message id="providers.signin.gemini">
        <source>Sign in to Google AI Studio with your Google account and create a free API key.</source>
        <translation>Sign in to Google AI Studio with your Google account and create a free API key.</translation>
    </message>
    <message id="providers.signin.paid">
        <source>Create an API key in your %1 developer account. Calls are billed to that account; a chat subscription does not include them.</source>
        <translation>Create an API key in your %1 developer account. Calls are billed to that account; a chat subscription does not include them.</translation>
    </message>
    <message id="providers.privacy.apple">
        <source>Runs on this computer. Nothing you send leaves it.</source>
        <translation>Runs on this computer. Nothing you send leaves it.</translation>
    </message>
    <message id="providers.privacy.ollama">
        <source>Runs on this computer through Ollama. Nothing you send leaves it.</source>
        <translation>Runs on this computer through Ollama. Nothing you send leaves it.</translation>
    </message>
    <message id="providers.privacy.localopenai">
        <source>Goes only to the server on this computer. Nothing you send leaves it.</source>
        <translation>Goes only to the server on this computer. Nothing you send leaves it.</translation>
    </message>
    <message id="providers.privacy.groq">
        <source>Your text is sent to Groq's servers and handled under Groq's privacy policy.</source>
        <translation>Your text is sent to Groq's servers and handled under Groq's privacy policy.</translation>
    </message>
    <message id="providers.privacy.claude">
        <source>Your text is sent to Anthropic's servers and handled under Anthropic's privacy policy.</source>
        <translation>Your text is sent to Anthropic's servers and handled under Anthropic's privacy policy.</translation>
    </message>
    <message id="providers.privacy.openai">
        <source>Your text is sent to OpenAI's servers and handled under OpenAI's privacy policy.</source>
        <translation>Your text is sent to OpenAI's servers and handled under OpenAI's privacy policy.</translation>
    </message>
    <message id="providers.privacy.gemini">
        <source>Your text is sent to Google. On the free tier Google may use it to improve its products.</source>
        <translation>Your text is sent to Google. On the free tier Google may use it to improve its products.</translation>
    </message>
    <message id="providers.privacy.grok">
        <source>Your text is sent to xAI's servers and handled under xAI's privacy policy.</source>
        <translation>Your text is sent to xAI's servers and handled under xAI's privacy policy.</translation>
    </message>
    <message id="providers.privacy.deepseek">
        <source>Your text is sent to DeepSeek's servers in China and handled under DeepSeek's privacy policy.</source>
        <translation>Your text is sent to DeepSeek's servers in China and handled under DeepSeek's privacy policy.</translation>
    </message>
    <message id="panel.free_badge">
        <source>FREE</source>
        <translation>FREE</translation>
    </message>
    <message id="panel.free_badge_a11y">
        <source>Free tier available</source>
        <translation>Free tier available</translation>
    </message>
    <message id="onb.ai_check_again">
        <source>Check again</source>
        <translation>Check again</translation>
    </message>
    <message id="providers.failure.reason_dns">
        <source>the server's name could not be found</source>
        <translation>the server's name could not be found</translation>
    </message>
    <message id="providers.failure.reason_refused">
        <source>the connection was refused</source>
        <translation>the connection was refused</translation>
    </message>
    <message id="providers.failure.reason_timeout">
        <source>the server took too long to answer</source>
        <translation>the server took too long to answer</translation>
    </message>
    <message id="providers.failure.reason_lost">
        <source>the connection was closed before the answer ended</source>
        <translation>the connection was closed before the answer ended</translation>
    </message>
    <message id="providers.failure.reason_tls">
        <source>a secure connection could not be made</source>
        <translation>a secure connection could not be made</translation>
    </message>
    <message id="providers.failure.reason_offline">
        <source>this computer is not connected to a network</source>
        <translation>this computer is not connected to a network</translation>
    </message>
    <message id="providers.failure.reason_other">
        <source>the connection failed</source>
        <translation>the connection failed</translation>
    </message>
    <message id="providers.failure.unreachable">
        <source>Could not reach %1: %2.</source>
        <translation>Could not reach %1: %2.</translation>
    </message>
    <message id="providers.failure.key_rejected">
        <source>%1 did not accept this key (HTTP %2). Check the key, or make a new one.</source>
        <translation>%1 did not accept this key (HTTP %2). Check the key, or make a new one.</translation>
    </message>
    <message id="providers.failure.rate_limited">
        <source>%1 is limiting requests right now (HTTP %2). Wait a moment and try again.</source>
        <translation>%1 is limiting requests right now (HTTP %2). Wait a moment and try again.</translation>
    </message>
    <message id="providers.failure.server_trouble">
        <source>%1 has a problem on its side (HTTP %2). Try again later.</source>
        <translation>%1 has a problem on its side (HTTP %2). Try again later.</translation>
    </message>
    <message id="providers.failure.unreachable_label">
        <source>Could not reach %1</source>
        <translation>Could not reach %1</translation>
    </message>
    <message id="providers.failure.key_rejected_label">
        <source>Key not accepted</source>
        <translation>Key not accepted</translation>
    </message>
    <message id="providers.failure.rate_limited_label">
        <source>Too many requests</source>
        <translation>Too many requests</translation>
    </message>
    <message id="providers.failure.server_trouble_label">
        <source>%1 has a problem</source>
        <translation>%1 has a problem</translation>
    </message>
    <message id="providers.failure.other_label">
        <source>The last request failed</source>
        <translation>The last request failed</translation>
    </message>
    <message id="provider.readiness.ollama_server_error">
        <source>Ollama answered with a server error. It may still be loading a model; try again in a moment.</source>
        <translation>Ollama answered with a server error. It may still be loading a model; try again in a moment.</translation>
    </message>
    <message id="provider.readiness.localopenai_server_error">
        <source>The local server answered with a server error. It may still be loading a model; try again in a moment.</source>
        <translation>The local server answered with a server error. It may still be loading a model; try again in a moment.</translation>
    </message>
</context>
</TS>

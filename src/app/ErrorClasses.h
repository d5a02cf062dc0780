#pragma once

// The activity history's class strings for the errors of the mail and provider areas. Those
// areas sit beside the history rather than above it, so the application registers their
// classifiers at start-up.

namespace quorvane {

// Registers the classifiers of AIError and MailBridgeError for the life of the process;
// later calls do nothing. Any thread.
void installErrorClassifiers();

} // namespace quorvane

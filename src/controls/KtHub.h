#pragma once
// The application-wide part of the control layer: one event filter that previews keys for the
// forms and routes focus changes to the form they happen in. Installed with the first control.
namespace kt::detail {
void EnsureHub();
} // namespace kt::detail

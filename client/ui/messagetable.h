// The message table loaded from the main window's language component.
#pragma once

class TCustomForm;
class QLanguage;

// Loads the message table from `language` during start-up. Once start-up is complete a new
// language reaches the table only at the next start, and the user is told so in a box owned
// by `form`.
void LoadMessageTable(TCustomForm* form, QLanguage* language, bool startupComplete);

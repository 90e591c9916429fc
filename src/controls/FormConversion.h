#pragma once
// Converting what a form shows to the interface's code page: the texts, lists and fonts of its
// controls and menus, the screen fonts, and the converted message box. The text conversion
// itself is the form's TCodeConverter (lang/CodeConverter.h); this is the walk over controls.
#include "platform/DialogService.h"

#include <QString>

class QWidget;
class TCodeConverter;
class TFont;

namespace kt {

// Converts every text of the form to the user interface (once per form: converting twice
// would convert converted texts). A text the library refuses stays as it is. Properties are
// found by name and type on any component: Font/TitleFont (TFont), Caption, Hint, ButtonHint,
// Text, Items/Lines (TStrings), Style (TComboBoxStyle, TListBoxStyle) and Panels
// (TStatusPanels: its Count and invokable Text(int) / SetText(int, QString)).
void ConvertFormTexts(const TCodeConverter& converter, QWidget* form, bool includeTreesAndGrids);

// The character set of the fonts a mode shows its texts in: Big5 for cmGBToBig5, GB2312 for
// every other mode.
int CodePageFontCharset(int mode);
// SimSun with the mode's character set; size and style stay.
void ApplyCodePageFont(int mode, TFont* font);

// Screen fonts (icon, hint, menu) that ConvertFormTexts sets; the hint font is the tool tips'
// font and the menu font that of every menu.
TFont* ScreenIconFont();
TFont* ScreenHintFont();
TFont* ScreenMenuFont();

// The message dialog of the converter's owner form: an empty text shows nothing (0); under code
// page 936 (interface or system) six blanks are appended; caption = the owner form's caption; a
// minimised owner is restored first; font SimSun with the mode's character set.
int ConvertedMessageDlg(const TCodeConverter& converter, const QString& text, DialogType type, unsigned buttons);

} // namespace kt

// The layout rule for texts. The forms place their controls for the fonts of another desktop;
// once a form's windows exist and the desktop's own fonts are known, the rule makes room for
// the texts: a text-bearing control (label, check box, radio button, button, static text)
// takes at least its natural size where its parent has room beside it, a label is centred on
// the line of the field beside it, and the form grows to keep its controls inside it.
#pragma once
#include <string>
#include <vector>

class TControl;
class TWinControl;

// Whether the control shows a text of its own that must not be clipped.
bool BearsText(TControl* c);
// Applies the rule to the children of `root`, and theirs, in place (the models' bounds).
void FitToText(TWinControl* root);
// What still breaks the rule below `root`, one line per offence, naming the controls by their
// path of Names: a text-bearing control smaller than its natural size ("clipped"), a control
// outside its parent ("outside"), two siblings that overlap ("overlaps"), a status panel
// whose text its field cuts ("panel <n> clipped"). Controls placed by Align and hidden ones
// are left out.
std::vector<std::string> LayoutFaults(TWinControl* root);

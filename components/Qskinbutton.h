// Unit Qskinbutton: the skinned component library of both programs.
#pragma once
#include "components/qanimatedbutton.h"
#include "components/qbasecontrol.h"
#include "components/qfolderdialog.h"
#include "components/qgauge.h"
#include "components/qlanguage.h"
#include "components/qskinbitmaps.h"
#include "components/qskinbuttons.h"
#include "components/qtabcontrol.h"
#include "components/qtrayicon.h"
#include "components/qwavebar.h"

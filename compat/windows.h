// The Windows platform names the program uses, as compat offers them.
#pragma once

#include "compat/com/com.h"
#include "compat/gdi/gdi.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"
#include "compat/win32/file.h"
#include "compat/win32/handle.h"
#include "compat/win32/kernel.h"
#include "compat/win32/message.h"
#include "compat/win32/resource.h"
#include "compat/win32/systime.h"
#include "compat/win32/types.h"
#include "compat/winmm/mmtime.h"

#include "compat/win32/clipboard.h"
#include "compat/win32/commdlg.h"
#include "compat/win32/debug.h"
#include "compat/win32/display.h"
#include "compat/win32/entry.h"
#include "compat/win32/input.h"
#include "compat/win32/messagebox.h"
#include "compat/win32/window.h"

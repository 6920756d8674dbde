// What the storage and component layers need of the user-interface
// application before it exists: translated literals and modal alerts. The
// application installs its alert handler at start-up; until then (and in
// tests and headless runs) an alert answers its first button.
#pragma once

#include "core/ftypes.h"

/** The translated 16-bit text of a user-visible 8-bit literal: widened once,
 * translated on first use through the installed literal translation and
 * kept for the life of the process (never translated again). A literal
 * used before a translation is installed keeps its source text; a
 * translation that is null or empty gives the shared empty text. Any
 * thread; not the audio thread. */
const char16* getTranslatedLiteral (const char8* literal);

/** The translation of a widened literal (the user interface's translator);
 * answers the text itself, another text, or null. */
using LiteralTranslation = const char16* (*) (const char16* source);
/** Installs the translation used by getTranslatedLiteral from now on (null:
 * none) and answers the one before. */
LiteralTranslation setLiteralTranslation (LiteralTranslation translation);

/** Shows a modal alert and answers the number of the chosen button (1 = the
 * first). Button titles may be null; with none, one "OK" button. */
using AlertHandler = int32 (*) (const char16* message, const char16* button1, const char16* button2,
                                const char16* button3, int32 flags);

/** Runs the installed handler; without one answers 1 (the first button).
 * Main thread. */
int32 runAlert (const char16* message, const char16* button1 = nullptr, const char16* button2 = nullptr,
                const char16* button3 = nullptr, int32 flags = 0);

/** Installs the handler (null: the headless answer) and answers the one
 * installed before. Main thread. */
AlertHandler setAlertHandler (AlertHandler handler);

class CmObject;

/** What the storage and component layers tell the application object while
 * it exists: the start-up status line and each component the registry adds.
 * The application installs its hooks when it is made and removes them when
 * it goes; without them ("no application object") nothing is told. */
struct ApplicationHooks
{
	void (*showStartupStatus) (const char16* text);
	void (*componentAdded) (CmObject* description);
};

/** Installs the hooks (null: none); the table is borrowed. Main thread. */
void setApplicationHooks (const ApplicationHooks* hooks);
/** True while an application object has its hooks installed. */
bool hasApplication ();
/** Shows the text in the start-up status line (an empty text clears it). */
void showStartupStatus (const char16* text);
/** Tells the application of a component description the registry added. */
void tellComponentAdded (CmObject* description);

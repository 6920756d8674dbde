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

/** The installed translation of a 16-bit text, not kept: the text itself
 * without a translation, or where the translation answers null. For texts
 * that are not literals (a file type's description). Main thread. */
const char16* translateSourceText (const char16* text);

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

/** What an alert tells, which its icon shows. */
enum class AlertKind : int32
{
	kWarning = 0,
	kQuestion = 1,
	kInformation = 2,
};

/** Shows a modal alert of the kind and answers the chosen button (1 = the
 * first; 0: closed without one). Button titles may be null; with none, one
 * "OK" button. With notAgain (may be null) the alert carries the box
 * "Don't ask again" and writes into it whether the box was ticked. */
using KindAlertHandler = int32 (*) (const char16* message, AlertKind kind, const char16* button1,
                                    const char16* button2, const char16* button3, bool* notAgain);

/** The alert of a kind for the libraries below the user interface: runs the
 * installed kind handler (the user interface's alert window); without one
 * the plain handler above, which shows no kind and no box (notAgain is left
 * as it is), and without that answers 1. Main thread. */
int32 runAlert (const char16* message, AlertKind kind, const char16* button1 = nullptr,
                const char16* button2 = nullptr, const char16* button3 = nullptr, bool* notAgain = nullptr);

/** Installs the kind handler (null: the plain handler's answer) and answers
 * the one installed before. Main thread. */
KindAlertHandler setKindAlertHandler (KindAlertHandler handler);

class CmObject;
class FVariant;

/** What the storage and component layers (and the libraries below the user
 * interface: the audio file formats) tell or ask the application object
 * while it exists: the start-up status line, each component the registry
 * adds, the application's name, its features (the edition's feature table)
 * and the warnings of a project load. The application installs its hooks
 * when it is made and removes them when it goes; without them ("no
 * application object") nothing is told and nothing is limited. A member may
 * be null. */
struct ApplicationHooks
{
	void (*showStartupStatus) (const char16* text);
	void (*componentAdded) (CmObject* description);
	/** The application's name. */
	const char16* (*applicationName) ();
	/** The feature's value; false when the table has no such feature. */
	bool (*getFeature) (const char8* name, FVariant& value);
	/** True when the feature is off (0) or not in the table. */
	bool (*isFeatureDisabled) (const char8* name);
	/** A warning of the project being loaded, told once per key. */
	void (*addWarningOnce) (const char8* key, const char16* text);
	/** A warning of the project being loaded (or of the work being done),
	 * told with the others when the work ends. */
	void (*addWarning) (const char16* text);
	/** The number of warnings added since they were last shown or cleared. */
	int32 (*countWarnings) ();
	/** The application object as the target of messages to it (borrowed). */
	CmObject* (*applicationObject) ();
	/** The version's text, or with detail its build's. */
	const char16* (*versionText) (bool detail);
};

/** Installs the hooks (null: none); the table is borrowed. Main thread. */
void setApplicationHooks (const ApplicationHooks* hooks);
/** True while an application object has its hooks installed. */
bool hasApplication ();
/** Shows the text in the start-up status line (an empty text clears it). */
void showStartupStatus (const char16* text);
/** Tells the application of a component description the registry added. */
void tellComponentAdded (CmObject* description);
/** The application's name; null without an application object. Main thread. */
const char16* currentApplicationName ();
/** The application's feature of the name; false without an application
 * object or without such a feature. Main thread. */
bool getApplicationFeature (const char8* name, FVariant& value);
/** True when the application object has the feature off; false without an
 * application object (tools and tests are not limited). Main thread. */
bool isApplicationFeatureDisabled (const char8* name);
/** Adds a warning of the project being loaded, once per key; nothing without
 * an application object. Main thread. */
void addApplicationWarningOnce (const char8* key, const char16* text);
/** Adds a warning to those told when the work ends; nothing without an
 * application object. Main thread. */
void addApplicationWarning (const char16* text);
/** The warnings added and not yet shown; 0 without an application object.
 * Main thread. */
int32 countApplicationWarnings ();
/** The application object as a message target (borrowed), or null. Main
 * thread. */
CmObject* currentApplicationObject ();
/** The application's version text (with detail: its build's), or null
 * without an application object. Main thread. */
const char16* currentApplicationVersion (bool detail);

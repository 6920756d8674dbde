// The add-track dialog: the small modal dialog in which the user chooses,
// before tracks or buses are made, how many (1 to the caller's maximum,
// normally 100), their speaker arrangement, a plug-in type where the kind
// needs one, and a base name. One dialog serves every kind; the skin holds
// one template per kind, named "MediaAddTrack" + the kind + "Dialog" with
// the white space removed ("Audio Input" gives
// MediaAddTrackAudioInputDialog). The dialog only collects the choices; the
// caller makes the objects.
//
// PAddTrackController is the dialog's controller. Values: "number" 102 (the
// count), "trackName" 103 (the base name), "browse" 104, "expose" 105, "ok"
// 106 and "cancel" 107 (the dialog's own buttons, which close it), and on
// request the plug-in type 101. It builds the placeholders "config" (the
// speaker-arrangement option menu, telling the controller with tag 100),
// "speakers" (a label naming the chosen arrangement), "plugin" and
// "instrument" (the plug-in type's option menu); a label named "trackName"
// takes the kind's field title ("Track Name", "Bus Name"). The last chosen
// arrangement is kept in the settings group "PArrangeWindow" under
// "Speaker Arr".
//
// While the dialog is open the add-track commands are answered and do
// nothing; transport commands still reach the transport.
//
// Ownership: the controller lives for one run of the dialog (on
// runAddTrackDialog's stack) and holds a reference to each view it built;
// the dialog's view tree holds its own. Main thread only.
#pragma once

#include "ui/controllers/uvaluecontainer.h"

#include <string>

class KpxEffectTypeValue;
class ULabel;
class UOptionMenu;
class UWindow;

class PAddTrackController : public UValueContainer
{
public:
	DECLARE_CMCLASS (PAddTrackController, UValueContainer)

	enum Tags : int32
	{
		kTagConfig = 100,
		kTagPluginType = 101,
		kTagNumber = 102,
		kTagTrackName = 103,
		kTagBrowse = 104,
		kTagExpose = 105,
		kTagOk = 106,
		kTagCancel = 107,
	};
	/** The count's bounds when the caller gives none. */
	static constexpr int32 kMaxCount = 100;
	/** Where the last arrangement is kept. */
	static constexpr const char8* kSettingsGroup = "PArrangeWindow";
	static constexpr const char8* kSettingsKey = "Speaker Arr";

	/** The kind (compared with case) is fixed; the count runs from 1 to
	 * maximumCount (at least 1). */
	explicit PAddTrackController (const char8* kind = "", int32 maximumCount = kMaxCount);
	/** Every field; a reference to each view it shares. */
	PAddTrackController (const PAddTrackController& other);
	~PAddTrackController () override;

	const std::string& getKind () const { return kind; }
	/** 0 while open; 106 after "ok", 107 after "cancel". */
	int32 getResult () const { return result; }
	UOptionMenu* getConfigMenu () const { return configMenu; }
	UOptionMenu* getTypeMenu () const { return typeMenu; }
	ULabel* getArrangementLabel () const { return arrangementLabel; }

	/** The kind's dialog title ("Add Audio Track", "Add Input Bus"; empty
	 * for "Instrument" and unknown kinds: the template's own title). */
	static String titleOf (const char8* kind);
	/** The action button's title ("Add Track", "Add Bus"). */
	static String actionTitleOf (const char8* kind);
	/** The name field's title ("Track Name", "Bus Name"). */
	static String nameTitleOf (const char8* kind);

	/** Commands, window and transport messages (1 handled, 2 a resized
	 * window, 0 not handled). */
	int32 onMessage (FMessage* message);
	int32 handleControllerMessage (FMessage* message) override { return onMessage (message); }
	/** The kind's condition ("isAddingAudio", ...), "actionFocusNoRemote"
	 * and "cancelFocusNoRemote" and the dialog's own button row
	 * ("skipAddStandardButtons"); "canPreview" and the rest false. */
	bool testCondition (const char8* name) override;
	/** "config", "speakers", "plugin", "instrument"; else null. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** A label named "trackName" shows the kind's name field title. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** The dialog's window takes the browser-like dialog scheme. */
	void applyScheme (UWindow& window);
	/** A value of the dialog changed (its target is this controller). */
	void valueChanged (UValue& value);
	void updateFrom (CmObject* sender, int32 message) override;

private:
	UOptionMenu* configMenu = nullptr;
	UOptionMenu* typeMenu = nullptr;
	ULabel* arrangementLabel = nullptr;
	std::string kind;
	int32 result = 0;

	void close (int32 answer);
	KpxEffectTypeValue* typeValue ();
	UOptionMenu* makeTypeMenu (CmObject* element, bool instruments);
	void showArrangement (int32 type);
};

/** The template name of the kind; true when the skin holds that template. */
bool buildAddTrackTemplateName (const char8* kind, String& name);
/** True when the skin holds the kind's template. */
bool hasAddTrackDialog (const char8* kind);
/** Runs the kind's dialog modally; true when confirmed with "ok", with the
 * choices filled in (arrangement 1 without a "config" menu, plug-in type 0
 * without a type menu); false when the template is missing (no dialog, no
 * alert) or the dialog was closed any other way. A command that names
 * its dialog itself gives the title (null: the kind's title). */
bool runAddTrackDialog (const char8* kind, int32& arrangement, int32* count = nullptr, int32* pluginType = nullptr,
                        String* name = nullptr, int32 maximumCount = PAddTrackController::kMaxCount,
                        const char16* title = nullptr);

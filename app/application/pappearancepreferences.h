// The preference pages of the category "Appearance" that recolour the skin:
// "General" (PPrefAppearanceChassis: the chassis colour transform, the
// opacity of the button backgrounds and the saturation of the fader caps,
// seen in the skin only after the next start) and "Work Area"
// (PPrefWorkspaceLook: the brightness of the work area and the intensity of
// the cycle shade, the grid lines and the editor lanes, blended and written
// into the skin's scheme at once).
//
// Each page keeps its applied numbers apart from the values the window
// edits: Apply takes the values, closing without Apply leaves the applied
// numbers (and the skin) as they were, building the page starts the values
// from the applied numbers. The settings load applies the stored look.
//
// Main thread: the pages, the skin and the schemes are touched from the
// preferences dialog and the start-up and settings hooks.
#pragma once

#include "framework/preferences/gpreference.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/ucolor.h"
#include "ui/views/uview.h"

class UBitmap;
class UColorTransformController;
class UIntDefValue;
class UValueContainer;

/** Draws first (at firstAlpha) then second (at secondAlpha) into a new
 * bitmap of the first one's size and copies it into result (which may be
 * second itself); nothing unless all three exist. Alphas are cut to 8 bits
 * after scaling by 255 (1 gives 255). */
void blendBitmaps (UBitmap* first, UBitmap* second, UBitmap* result, float firstAlpha, float secondAlpha);

/** The colour a blend display shows: the from-colour moved towards the
 * to-colour by value / 100. */
class CColorBlendDisplay : public UControl
{
public:
	DECLARE_CMCLASS (CColorBlendDisplay, UControl)

	CColorBlendDisplay () = default;
	/** Both colours borrowed (they outlive the display). */
	CColorBlendDisplay (const URect& size, UValue* value, const UColor* from, const UColor* to);

	const UColor& getBlended () const { return blended; }
	/** Blends again and repaints (a change of its value, code 1). */
	void updateFrom (CmObject* sender, int32 message) override;
	void draw (const URect& area) override;
	void blend ();

private:
	const UColor* from = nullptr;
	const UColor* to = nullptr;
	UColor blended;
};

/** One row of the work-area page: the blend display in a box, the value's
 * field and the title. */
class CColorBlendCombi : public UView
{
public:
	DECLARE_CMCLASS (CColorBlendCombi, UView)

	CColorBlendCombi () = default;
	CColorBlendCombi (const URect& frame, const char16* title, UValue* value, const UColor* from, const UColor* to);
	CColorBlendDisplay* getDisplay () const { return display; }

private:
	CColorBlendDisplay* display = nullptr; ///< a subview
};

/** "Work Area". */
class PPrefWorkspaceLook : public GPreference
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPrefWorkspaceLook, GPreference)

	static constexpr const char8* kSettingsGroup = "WorkspaceAppearance1";
	enum Row : int32
	{
		kBrightness = 0,
		kCycle,
		kProjHGrid,
		kProjVGrid1,
		kProjVGrid2,
		kProjVGrid3,
		kEditHGrid,
		kEditVGrid1,
		kEditVGrid2,
		kEditVGrid3,
		kBlackNote,
		kDrumLane,
		kNumRows
	};
	/** A row's settings key, range, default and the skin colours it blends
	 * towards and writes. */
	struct RowInfo
	{
		const char8* key;
		const char8* title;
		int32 maximum;
		int32 defaultValue;
		const char8* skinColor;
	};
	static const RowInfo& rowInfo (int32 row);

	/** With a preference manager, the defaults are written into the
	 * settings group where it has no value of the key. */
	PPrefWorkspaceLook ();
	~PPrefWorkspaceLook () override;

	bool getFullKey (String& out) const override;
	/** The skin's colours as they are now, the stored numbers (with a
	 * manager; clamped into the ranges), then the look applied. */
	void loadSettings ();
	/** The applied numbers into the settings group (with a manager). */
	void saveSettings ();
	/** The applied numbers take the values; the look is applied and every
	 * window repainted. */
	void apply () override;
	/** The values to their defaults and the preview colour follows. */
	void resetToDefaults ();
	// The preference's hooks (settings load and save, the dialog's reset).
	void load () override { loadSettings (); }
	void save () override { saveSettings (); }
	void resetToDefault () override { resetToDefaults (); }
	/** The twelve keys. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Into the applied numbers (defaults where absent); when the eleven
	 * intensities are all 0 the values take the defaults, else the numbers. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The brightness value's change (code 1): the preview colour follows
	 * and the other rows blend again. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The page: headings and one row per value (values set from the
	 * applied numbers first). A view of the caller's. */
	UView* createView (const URect& frame);

	/** Blends the colours from the skin colours read at load and writes
	 * them into the skin's scheme section and the application scheme. */
	void applyWorkspaceColors ();
	/** The blend of the brightness row: "workareadark" towards the work
	 * area colour. */
	UColor blendBase (int32 brightness) const;
	/** What applyWorkspaceColors writes under the name (by row). */
	UColor blendedColor (int32 row) const;

	int32 getApplied (int32 row) const { return applied[row]; }
	UIntDefValue* getValue (int32 row) const { return values[row]; }
	const UColor& getPreviewWorkArea () const { return previewWorkArea; }

private:
	int32 applied[kNumRows] = {};
	UIntDefValue* values[kNumRows] = {};
	UColor workArea;
	UColor workAreaDark;
	UColor skinColors[kNumRows];
	UColor drumBackground;
	UColor previewWorkArea;

	void readSkinColors ();
	void brightnessChanged ();
};

/** "General". */
class PPrefAppearanceChassis : public GPreference
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPrefAppearanceChassis, GPreference)

	static constexpr const char8* kSettingsGroup = "BitmapAppearance1";
	static constexpr uint32 kChassisGroup = 0x10000;

	/** Over the first colour transform of the chassis group (when there is
	 * one); with a manager and an empty "BitmapAppearance1", "Button
	 * Opacity" 50 and "Fader Saturation" 0 are written there. */
	PPrefAppearanceChassis ();
	~PPrefAppearanceChassis () override;

	bool getFullKey (String& out) const override;
	/** The transform from its settings, the stored numbers, the colour
	 * transforms applied to the skin, the button and fader bitmaps rebuilt
	 * from the applied numbers. */
	void loadSettings ();
	/** The transform's shifts, and the applied numbers into the group. */
	void saveSettings ();
	/** The transform committed; when it or either value changed, the user
	 * is told the look follows at the next start. The applied numbers take
	 * the values. */
	void apply () override;
	/** Transform to neutral, opacity 50, saturation 0 (values notified). */
	void resetToDefaults ();
	/** The window goes: the transform back to the snapshot (unless
	 * applied), the demonstration channels emptied, the preview forgotten. */
	void closeView ();
	// The preference's hooks (settings load and save, the dialog's reset,
	// the dialog going away).
	void load () override { loadSettings (); }
	void save () override { saveSettings (); }
	void resetToDefault () override { resetToDefaults (); }
	void releaseView () override { closeView (); }
	/** "ChassisBase", "ButtonOpacity", "FaderSaturation". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** Renders the preview bitmaps a change (code 1) concerns. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Snapshots the transform, sets the values from the applied numbers and
	 * builds the skin template "AppearancePreferencesPreview" (null when the
	 * skin lacks it). */
	UView* createView (const URect& frame);
	/** The template's names: "buttonOpacity", "faderSaturation" (values),
	 * "channels", "chassisBase" (objects). */
	UValue* getValueByName (const char8* name);
	CmObject* getObjectByName (const char8* name);

	int32 getAppliedOpacity () const { return appliedOpacity; }
	int32 getAppliedSaturation () const { return appliedSaturation; }
	UIntDefValue* getOpacityValue () const { return opacity; }
	UIntDefValue* getSaturationValue () const { return saturation; }
	UColorTransformController* getChassis () const { return chassis; }

	/** The alert that tells the look changes at the next start. */
	using Alert = void (*) (const char16* text);
	static Alert& alert ();

private:
	UColorTransformController* chassis = nullptr;
	int32 appliedSaturation = 0;
	UIntDefValue* saturation = nullptr;
	int32 appliedOpacity = 50;
	UIntDefValue* opacity = nullptr;
	UView* preview = nullptr; ///< borrowed; the dialog owns it
	class PPrefAppearanceController* controller = nullptr;
};

/** The demonstration channels of the "General" preview: each name asked
 * for gets a value ("volume" 0..1000 at 500..999, others 1 one time in
 * four). One process-wide instance. */
UValueContainer& getPrefChannelsController ();

/** Registers both pages under "Appearance" (start-up hook "Appearance",
 * priority 75); without a preference manager the pages load once (the
 * stored look applied) and go. */
bool registerAppearancePreferences ();

// The preference page "Meters" of the category "Appearance": the colours of
// the level meters, one break-point set per meter type. The page shows one
// set at a time on a large meter preview with the scale's labels beside it;
// the user picks the meter type, drags, adds and removes break points,
// types a point's level and edits its colours. Apply hands the edited sets
// to the meter bitmap provider (every meter rebuilds its bitmaps) and paints
// the skin's own meter bitmaps in place; the dialog's OK stores the sets in
// the settings ("MeterAppearance", version 1, "MeterBreakPointsSets").
//
// The page keeps the provider's sets apart from the copies it edits: the
// page list shares the provider's sets, the edit list owns the copies the
// page's controls edit, refilled each time the page is built.
//
// Main thread: the preferences dialog, the start-up hook "MeterPrefs"
// (priority 75) and the settings hooks.
#pragma once

#include "editors/meters/breakpointcontrols.h"
#include "framework/preferences/gpreference.h"
#include "objects/cmarray.h"
#include "ui/views/uview.h"

class CBreakPointSet;
class UBitmap;
class UColorValue;
class UStringListValue;
class UValueProxy;

//------------------------------------------------------------------------
/** The labels of a meter type's scale beside a meter (side 0: to the left,
 * the view's right edge at the meter's left), with the shaded zones of the
 * scale under the ticks. */
class MeterLabelView : public UView
{
public:
	DECLARE_CMCLASS (MeterLabelView, UView)

	/** Room above the scale's top and below its bottom for half a label. */
	static constexpr int32 kEndMargin = 7;
	/** The ticks' width at the view's right edge (the zones' too). */
	static constexpr int32 kTickWidth = 18;

	MeterLabelView () = default;
	MeterLabelView (const URect& frame, int32 side, int32 meterType) : UView (frame), side (side), meterType (meterType) {}

	void draw (const URect& area) override;
	void setMeterType (int32 type) { meterType = type; }
	int32 getMeterType () const { return meterType; }
	int32 getSide () const { return side; }

private:
	int32 side = 0;
	int32 meterType = 0;
};

//------------------------------------------------------------------------
/** The page's preview: the shown set as a meter, the skin's huge meter
 * overlay over it. */
class CAudioMeterBreakPointDisplay : public CBreakPointSetDisplay
{
public:
	DECLARE_ABSTRACT_CMCLASS (CAudioMeterBreakPointDisplay, CBreakPointSetDisplay)

	static constexpr const char8* kOverlay = "bmAudioMeterHugeOverlay";

	/** Takes the skin's overlay bitmap (none when the skin has none). */
	CAudioMeterBreakPointDisplay (const URect& frame, CBreakPointSetCoordinator* coordinator);
	~CAudioMeterBreakPointDisplay () override;

	void draw (const URect& area) override;
	UBitmap* getOverlay () const { return overlay; }

private:
	UBitmap* overlay = nullptr;
};

//------------------------------------------------------------------------
/** The page's coordinator: the "Add" (tag 0) and "Remove" (tag 1) buttons,
 * the defaults of the shown type, and the level field following the
 * selected point through two proxies. */
class CAudioMeterBreakPointSetCoordinator : public CColorBreakPointSetCoordinator
{
public:
	DECLARE_ABSTRACT_CMCLASS (CAudioMeterBreakPointSetCoordinator, CColorBreakPointSetCoordinator)

	enum ButtonTag : int32
	{
		kAddTag = 0,
		kRemoveTag = 1,
	};

	/** The proxies may be null (a coordinator that only paints). */
	CAudioMeterBreakPointSetCoordinator (CBreakPointSet* set, UColorValue* colorValue, CmContainer* sets,
	                                     UValueProxy* levelProxy, UValueProxy* positionProxy);
	~CAudioMeterBreakPointSetCoordinator () override;

	/** A button's value: "Add" posts "create breakpoint" with 0, "Remove"
	 * "remove breakpoint" with the selected point; then the colour value. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The shown set's type defaults, sorted. */
	void resetDefaults () override;
	/** Then the level field edits the point's reading and follows its
	 * position. */
	void pointSelected (CBreakPoint* point) override;
	/** Then, without a selected dual point in the shown set, the level
	 * field lets go of the point it followed: it edits only a point that
	 * is there. */
	void changed (bool resort) override;

	UValueProxy* getLevelProxy () const { return levelProxy; }
	UValueProxy* getPositionProxy () const { return positionProxy; }

private:
	UValueProxy* levelProxy = nullptr;
	UValueProxy* positionProxy = nullptr;
};

//------------------------------------------------------------------------
class PLookAudioMeterPreference : public GPreference
{
public:
	DECLARE_CMCLASS (PLookAudioMeterPreference, GPreference)

	static constexpr int32 kNumMeterTypes = 9;
	static constexpr const char8* kHugeMeter = "bmAudioMeterHuge";

	PLookAudioMeterPreference ();
	/** Shares the sets, lists, value, coordinator and label view. */
	PLookAudioMeterPreference (const PLookAudioMeterPreference& other);
	~PLookAudioMeterPreference () override;

	/** The meter type of a menu index (0 to 8; 8 is 1001); -1 beyond. */
	static int32 meterTypeOfIndex (int32 index);

	/** The page; none when the skin lacks "bmAudioMeterHuge". A view of the
	 * caller's. */
	UView* createView (const URect& frame);
	/** The view goes: the page lets go of its coordinator and label view. */
	void releaseView () override;
	/** The meter-type value's change (code 1) shows that type's set. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The shown set gets its type's defaults (nothing applied or saved). */
	void resetToDefault () override;
	/** The current set into the reference set, the skin bitmaps and VU
	 * colour painted, the edited sets to the provider, the meters told. */
	void apply () override;
	/** The provider's sets into the settings. */
	void save () override;
	/** The provider's sets into the page list, the first into the
	 * reference set, the skin bitmaps and VU colour painted. */
	void load () override;
	/** The current set's attribute form; false, nothing written, when it
	 * is empty. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Into the current set; then the skin bitmaps and VU colour from the
	 * reference set. */
	bool loadAttributes (FAttributes& attributes) override;

	/** "bmAudioMeterHuge" ... "bmAudioMeterMicro" painted from the
	 * reference set, each overlay drawn over. */
	void paintMeterBitmaps ();
	/** Paints one skin bitmap (skipped when the skin has none). */
	void paintMeterBitmap (const char8* name, const char8* overlayName);
	/** The VU bars' colour from the reference set's last point (the first,
	 * then named colour 19, where that one is too dark). */
	void updateMeterForeColor ();

	CBreakPointSet* getCurrentSet () const { return currentSet; }
	CBreakPointSet* getReferenceSet () const { return referenceSet; }
	UStringListValue* getMeterTypeValue () const { return meterTypeValue; }
	CAudioMeterBreakPointSetCoordinator* getCoordinator () const { return coordinator; }
	MeterLabelView* getLabelView () const { return labelView; }
	CmArray& getPageList () { return *pageList; }
	CmArray& getEditList () { return *editList; }

private:
	CBreakPointSet* currentSet = nullptr;                        ///< counted
	CBreakPointSet* referenceSet = nullptr;                      ///< counted
	UStringListValue* meterTypeValue = nullptr;                  ///< counted; the page its dependent
	CAudioMeterBreakPointSetCoordinator* coordinator = nullptr;  ///< counted while the view lives
	MeterLabelView* labelView = nullptr;                         ///< counted while the view lives
	CmArray* pageList = nullptr;                                 ///< counted; shares the provider's sets
	CmArray* editList = nullptr;                                 ///< counted; owns the edited copies

	void setCurrentSet (CBreakPointSet* set);
	void newMeterTypeValue ();
	void dropView ();
};

/** Registers "Meters" under "Appearance", removes the obsolete settings
 * groups and loads the stored sets or makes the defaults of the nine types
 * (start-up hook "MeterPrefs", priority 75); a set installed before it (by
 * the edition) stays in place of its type's defaults. Nothing without a
 * manager. */
bool registerMeterPreferences ();

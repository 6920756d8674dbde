// The menu values of the marker window, each rebuilt just before it pops
// up: the marker-track chooser, the "Functions" menu (buttons 100 to 105
// of the panel) and the column and attribute configuration menus of the
// list and of the details. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/menus/umenuvalue.h"

class MRoot;
class PMarkerAttributeSettings;
class PMarkerMatrixDef;

/** The project's marker tracks by display name, the current one checked;
 * the value is its 0-based position. */
class TrackSelectValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (TrackSelectValue, UMenuValue)

	explicit TrackSelectValue (MRoot* root = nullptr);
	TrackSelectValue (const TrackSelectValue& other) = default;

	void buildMenu ();
	void beforePopup () override;

private:
	MRoot* root = nullptr;
	void showCollapsed ();
};

/** "Insert Marker" (100) to "Reassign Cycle Marker IDs" (105), enabled by
 * the lock state of the current marker track and the selection. */
class MarkerFunctionMenuValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (MarkerFunctionMenuValue, UMenuValue)

	explicit MarkerFunctionMenuValue (MRoot* root = nullptr);
	MarkerFunctionMenuValue (const MarkerFunctionMenuValue& other) = default;

	void setDefinition (PMarkerMatrixDef* definition);
	PMarkerMatrixDef* getDefinition () const { return definition.get (); }
	void buildMenu ();
	void beforePopup () override;
	/** "Functions", whatever was chosen last. */
	void toString (String& text) override;

private:
	MRoot* root = nullptr;
	IPtr<PMarkerMatrixDef> definition;
};

/** The visible columns of the list (or of the details): standard columns,
 * one submenu per attribute category with the count of shown ones, "Show
 * all", "Hide all", and for the list "Row Count" and "Define User
 * Attributes...". Choosing an item sets the value to its tag. */
class MarkerAttributeConfigurationValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (MarkerAttributeConfigurationValue, UMenuValue)

	static constexpr int32 kDefineUserAttributesTag = 111300;
	static constexpr int32 kGroupShowAllTag = 111400;
	static constexpr int32 kGroupHideAllTag = 111450;
	static constexpr int32 kShowAllTag = 111500;
	static constexpr int32 kHideAllTag = 111501;
	static constexpr int32 kShowUsedTag = 111502;
	static constexpr int32 kStandardShowAllTag = 111510;
	static constexpr int32 kStandardHideAllTag = 111511;

	explicit MarkerAttributeConfigurationValue (PMarkerAttributeSettings* settings = nullptr, bool details = false);
	MarkerAttributeConfigurationValue (const MarkerAttributeConfigurationValue& other) = default;

	void buildMenu ();
	void beforePopup () override;
	/** "Columns" (the details: "Details Columns"). */
	void toString (String& text) override;
	bool isDetails () const { return details; }
	/** Applies a chosen tag to the column visibility: a column or attribute
	 * toggles, the show and hide entries set their ranges. */
	void applyChoice (int32 tag);

private:
	IPtr<PMarkerAttributeSettings> settings;
	bool details = false;
};

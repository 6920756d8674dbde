// UCrossHairPreference: the preferences page of the process-wide cross-hair
// settings (UCrossHairSettings). It offers six editor values by name to the
// page ("enabledVerti", "enabledHoriz", "maskWidth", "maskColor",
// "lineColor", "lineStyle"), each made on first request; resetToDefault
// loads the built-in settings into them and apply hands them to the
// settings. The settings are stored in the defaults group "UCrossHairCursor".
// As a command handler it answers the two toggle commands of category
// "Preferences" ("Tools - Show Vertical Cross Hair Cursor Line" and
// "Tools - Show Horizontal Cross Hair Cursor Line"). Main thread only.
#pragma once

#include "core/iptr.h"
#include "framework/preferences/gpreference.h"

#include <vector>

class FAttributes;
class IController;
class UValue;
class UCrossHairPageController;

class UCrossHairPreference : public GPreference
{
public:
	DECLARE_CMCLASS (UCrossHairPreference, GPreference)

	/** Registers as a command handler. */
	UCrossHairPreference ();
	/** Shares the editor values of the other. Not a command handler. */
	UCrossHairPreference (const UCrossHairPreference& other);
	~UCrossHairPreference () override;

	/** The editor value of the name (made on first request, borrowed), or
	 * null for another name. */
	UValue* getValue (const char8* name);

	/** The built-in settings into the editor values (the settings stay). */
	void resetToDefault () override;
	/** The editor values that exist into the settings. */
	void apply () override;
	/** Writes the settings to the group "UCrossHairCursor". */
	void save () override;
	/** Reads the stored settings (missing keys keep theirs), then refreshes
	 * the editor values. */
	void load () override;
	/** The six attributes of the settings, each from its editor value when
	 * that exists. */
	bool storeAttributes (FAttributes& attributes) override;
	/** Each attribute present replaces its setting; then the editor values
	 * are refreshed. */
	bool loadAttributes (FAttributes& attributes) override;
	/** The page built from the template "CrossHairCursorPreference" with
	 * this preference's controller, its top-left corner at the rectangle's
	 * (the caller's reference); null without the template. */
	UView* createView (const URect& rect) override;
	/** The controller a page binds to: the editor values by name, and
	 * messages to this preference (borrowed, made on first request). */
	IController* getController ();
	/** IController: the page's controller (a reference added). */
	tresult queryInterface (const TUID iid, void** obj) override;
	/** "Cross Hair Cursor". */
	bool getFullKey (String& out) const override;
	bool hasValue () const override { return true; }
	/** The toggle commands: "CanInterpret" answers 1 and changes nothing,
	 * "Interpret" flips the setting (and its editor value). "ColorCell
	 * Selected" of a cell over a colour value runs the colour selector on
	 * the colour and sets the confirmed choice into the value; 1. */
	int32 handleMessage (FMessage* message) override;

	/** The editor values from the settings (an alpha byte of 0 becomes 0xFF). */
	void refreshValues ();

private:
	enum ValueIndex { kShowVertical, kShowHorizontal, kMaskWidth, kMaskColor, kLineColor, kLineStyle, kValueCount };
	IPtr<UValue> values[kValueCount];
	/** One editor value (when made) from its setting. */
	void refreshValue (int32 index);
	bool registered = false;
	IPtr<UCrossHairPageController> controller;
};

/** At start-up: with the preferences installed, optionally registers the
 * two toggle commands (category "Preferences", no keys) and files a new
 * UCrossHairPreference under the folder path; false without preferences. */
bool registerCrossHairPreference (const std::vector<String>& categoryPath, bool withCommands);

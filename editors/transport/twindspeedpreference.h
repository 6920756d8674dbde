// TWindspeedPreference: the page "Wind Speed Options" of the preferences
// under "Transport". It shows and edits how fast the transport winds: the
// speed follows the editor's zoom ("Adjust to Zoom") or is fixed ("Fixed",
// the speed factor, a multiple of real time), and fast winding multiplies
// it by the fast-wind factor. The transport device holds the numbers; the
// page's values are its editor copy: apply hands them to the device, the
// defaults store keeps them in the group "WindSpeedOptions" (the object
// "Attributes": "Mode", "FixSpeed", "FastWindFactor").
//
// Both factors are integers from 2 to 50; a stored factor outside that
// range is clamped as it is read. The speed-factor box is disabled while
// "Adjust to Zoom" is chosen.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "framework/preferences/gpreference.h"

class FAttributes;
class TransportDevice;
class UIntValue;
class URadioValueGroup;
class UValue;

class TWindspeedPreference : public GPreference
{
public:
	DECLARE_CMCLASS (TWindspeedPreference, GPreference)

	static constexpr int32 kMinFactor = 2;
	static constexpr int32 kMaxFactor = 50;
	static constexpr const char8* kSettingsGroup = "WindSpeedOptions";

	/** Named "Wind Speed Options", its values from the device (none: the
	 * device's defaults, adjust to zoom and 4). */
	explicit TWindspeedPreference (TransportDevice* device = nullptr);
	/** Values of its own with the same settings. */
	TWindspeedPreference (const TWindspeedPreference& other);
	~TWindspeedPreference () override;

	/** The device the preference edits: the one given, else the program's. */
	TransportDevice* getDevice () const;

	/** The values from the device: in adjust-to-zoom mode the speed factor 4,
	 * else the device's wind speed rounded; the fast-wind factor rounded. */
	void readDevice ();

	UValue* getAdjustToZoom () const { return adjustToZoom; }
	UValue* getFixed () const { return fixed; }
	UIntValue* getSpeedFactor () const { return speedFactor; }
	UIntValue* getFastWindFactor () const { return fastWindFactor; }
	bool isViewBuilt () const { return viewBuilt; }

	//--- GPreference
	/** Adjust to zoom, both factors 4. */
	void resetToDefault () override;
	/** Adjust to zoom: mode 1; fixed: mode 0 and the speed factor as the
	 * wind speed; the fast-wind factor in both cases. */
	void apply () override;
	/** The group frame "Wind Speed Options": the radio buttons "Adjust to
	 * Zoom" and "Fixed", the value boxes "Speed Factor" and "Fast Wind
	 * Factor" (the caller's reference). */
	UView* createView (const URect& rect) override;
	void releaseView () override { viewBuilt = false; }
	bool hasValue () const override { return true; }
	/** "Wind Speed Options". */
	bool getFullKey (String& out) const override;
	/** Its attributes as the object "Attributes" of "WindSpeedOptions". */
	void save () override;
	/** The stored attributes, when there are any, loaded and applied. */
	void load () override;

	//--- CmObject
	/** A switch's change enables the speed factor only while fixed. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** With a view: "Mode", "FixSpeed" and "FastWindFactor" from the values
	 * (integers); without: from the device (the factors as floating-point
	 * numbers). */
	bool storeAttributes (FAttributes& attributes) override;
	/** "Mode" not 0: adjust to zoom, speed factor 4; else fixed and
	 * "FixSpeed"; "FastWindFactor". Integer or floating-point forms are
	 * read (the integer part), clamped to 2..50. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	TransportDevice* device = nullptr; ///< borrowed; null: the program's
	URadioValueGroup* switches = nullptr;
	UValue* adjustToZoom = nullptr; ///< counted, a dependent
	UValue* fixed = nullptr;        ///< counted, a dependent
	UIntValue* speedFactor = nullptr;
	UIntValue* fastWindFactor = nullptr;
	bool viewBuilt = false;

	void makeValues ();
	void choose (bool adjust);
};

/** Files a TWindspeedPreference under "Transport" of the preference
 * manager (nothing without one); its stored settings are read. */
void registerWindspeedPreference ();

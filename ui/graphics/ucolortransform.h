// Colour transforms: the user tints whole groups of the skin ("chassis"
// and "display") by hue, saturation and luminance shifts. The skin declares
// the groups (property collection "ColorTransforms") and each one's ranges
// and defaults (a property collection named like the transform); colour and
// bitmap nodes carry group bits (UScheme::parseColorGroups). The shifts are
// kept in the settings (group "ColorGroupHandler", version 1, keys
// "<name>(dH)", "(dS)", "(dL)") and applied to the loaded skin description
// itself, every time a skin is installed, before the skin's dependents look
// their resources up again; views then simply draw what the skin holds.
//
// UColorGroupHandler is the process-wide list (start-up and shut-down hooks
// "ColorGroupHandler", 50); UColorTransformController binds one transform's
// three shifts to values for the appearance preference page.
//
// Main thread only.
#pragma once

#include "components/fdefaults.h"
#include "core/fstring.h"
#include "core/funknown.h"
#include "objects/cmobject.h"
#include "ui/controllers/icontroller.h"

#include <vector>

class FDefaults;
class UBitmap;
class UIDescription;
class UIntDefValue;
class UIWizard;
class UValue;

class IColorTransform : public FUnknown
{
public:
	virtual int32 getGroup () = 0;
	virtual void setDeltaHue (int32 value) = 0;
	virtual void setDeltaSat (int32 value) = 0;
	virtual void setDeltaLum (int32 value) = 0;
	virtual int32 getDeltaHue () = 0;
	virtual int32 getDeltaSat () = 0;
	virtual int32 getDeltaLum () = 0;
	virtual int32 getRangeHue () = 0;
	virtual int32 getRangeSat () = 0;
	virtual int32 getRangeLum () = 0;
	virtual int32 getSkinDeltaHue () = 0;
	virtual int32 getSkinDeltaSat () = 0;
	virtual int32 getSkinDeltaLum () = 0;
	virtual bool isModified () = 0;

	static constexpr FUID iid{0xAF98CAB6, 0x6FAA47CE, 0x86F84A9D, 0x27988C42};

protected:
	~IColorTransform () = default;
};

class IColorGroupInformation : public FUnknown
{
public:
	/** The GUI description runs the applier on its skin (0); the handler
	 * does nothing (1). */
	virtual tresult applyColorGroups (IColorGroupInformation* information) = 0;
	/** 0 with at least one transform, 1 without. */
	virtual tresult getColorGroupCount (int32& count) = 0;
	/** The transform's interface, no reference added; 1 outside. */
	virtual tresult getColorTransform (int32 index, IColorTransform*& transform) = 0;

	static constexpr FUID iid{0x7D04B5FD, 0xE2C943FB, 0x9CE95C90, 0x38994D1C};

protected:
	~IColorGroupInformation () = default;
};

/** A second settings pool, read from the attribute file "Gourdling". */
class GourdlingDefaults : public FDefaultPool
{
public:
	/** Made on first use (null once the singletons were released). */
	static GourdlingDefaults* instance ();
	static void releaseInstance ();
};

/** The settings group of the stored shifts, or null: "ColorGroupHandler"
 * version 1 of GourdlingDefaults when its file reads, else of the main
 * defaults pool (chosen once). */
FDefaults* getColorGroupSettings ();

class UColorTransform : public CmObject, public IColorTransform
{
public:
	DECLARE_CMCLASS (UColorTransform, CmObject)

	static constexpr int32 kChassis = 0x10000;
	static constexpr int32 kDisplay = 0x20000;

	UColorTransform (int32 group = 0, int32 deltaHue = 0, int32 deltaSat = 0, int32 deltaLum = 0);
	UColorTransform (const UColorTransform& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IColorTransform (setters store as given)
	int32 getGroup () override { return group; }
	void setDeltaHue (int32 value) override { deltaHue = value; }
	void setDeltaSat (int32 value) override { deltaSat = value; }
	void setDeltaLum (int32 value) override { deltaLum = value; }
	int32 getDeltaHue () override { return deltaHue; }
	int32 getDeltaSat () override { return deltaSat; }
	int32 getDeltaLum () override { return deltaLum; }
	int32 getRangeHue () override { return rangeHue; }
	int32 getRangeSat () override { return rangeSat; }
	int32 getRangeLum () override { return rangeLum; }
	int32 getSkinDeltaHue () override { return skinDeltaHue; }
	int32 getSkinDeltaSat () override { return skinDeltaSat; }
	int32 getSkinDeltaLum () override { return skinDeltaLum; }
	bool isModified () override { return deltaHue != 0 || deltaSat != 0 || deltaLum != 0; }

	const String& getName () const { return name; }
	/** Ranges and defaults from the skin's collection named like the
	 * transform; false without a skin or such a collection. */
	bool readSkinDefaults ();
	/** The three stored shifts, only when all three are stored. */
	bool loadStored (FDefaults* settings);
	void store (FDefaults* settings);
	void storeIfAbsent (FDefaults* settings);
	bool resetToSkin ();
	/** Stored shifts, else the skin defaults (then stored where absent). */
	bool initFromSettings ();

	/** "ColorTransformChassis", "ColorTransformDisplay" or "ColorTransform". */
	static String nameOf (int32 group);

private:
	String name;
	int32 group;
	int32 deltaHue, deltaSat, deltaLum;
	int32 rangeHue = 180, rangeSat = 100, rangeLum = 100;
	int32 skinDeltaHue = 0, skinDeltaSat = 0, skinDeltaLum = 0;
};

class UColorGroupHandler : public CmObject, public IColorGroupInformation
{
public:
	DECLARE_CMCLASS (UColorGroupHandler, CmObject)

	/** Becomes the process-wide handler. */
	UColorGroupHandler ();
	UColorGroupHandler (const UColorGroupHandler& other);
	/** Clears the process-wide handler when it is this one. */
	~UColorGroupHandler () override;

	static UColorGroupHandler* getGlobal ();
	/** Replaces the process-wide pointer (not counted; tests put the
	 * previous one back); answers the previous.
	 * The program leaves it unset: the handler installs itself when made. */
	static UColorGroupHandler* setGlobal (UColorGroupHandler* handler);
	/** The global handler's first transform sharing a bit; null without. */
	static UColorTransform* findGlobalTransform (int32 bits);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	tresult applyColorGroups (IColorGroupInformation*) override { return kResultFalse; }
	tresult getColorGroupCount (int32& count) override;
	tresult getColorTransform (int32 index, IColorTransform*& transform) override;

	/** Skin defaults, settings, then appended (the handler takes the
	 * caller's reference); false for null. */
	bool addTransform (UColorTransform* transform);
	/** A new transform of the group on the global handler. */
	static void addGroup (int32 group);
	/** One transform per "property" of the skin's "ColorTransforms". */
	static void buildFromSkin ();
	UColorTransform* findTransform (int32 bits) const;
	int32 count () const { return int32 (transforms.size ()); }
	UColorTransform* at (int32 index) const;

private:
	std::vector<UColorTransform*> transforms; ///< owned
};

/** Applies the transforms of the information to the skin description:
 * every bitmap node and every scheme colour whose group bits share one with
 * a modified transform is moved by it (its node's own parts of the shifts),
 * then the application scheme reads the scheme section again. False when
 * the information has no transforms. Applying twice moves twice. */
class ColorTransformApplier
{
public:
	ColorTransformApplier (UIDescription* description, IColorGroupInformation* information);
	bool apply ();
	void applyToBitmaps (IColorTransform* transform);
	void applyToColors (IColorTransform* transform);
	/** The node's transform (the caller releases it): the group's full
	 * shifts without part bits, else the parts the bits name. */
	static IColorTransform* transformForNode (uint32 nodeGroup, IColorTransform* groupTransform);

private:
	UIDescription* description;
	IColorGroupInformation* information;
	bool ran = false;
};

/** The global handler's transforms applied to the wizard's skin (what every
 * skin installation runs). */
bool applyColorTransforms (UIWizard& wizard);

/** The root of the source drawn into the target, then moved by the
 * transform's shifts (the preference page's preview). */
void previewColorTransform (IColorTransform* transform, UBitmap* source, UBitmap* target);

class UColorTransformController : public CmObject, public IController
{
public:
	explicit UColorTransformController (IColorTransform* transform = nullptr);
	~UColorTransformController () override;
	UColorTransformController (const UColorTransformController&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IController
	int32 handleMessage (FMessage* message) override { return CmObject::handleMessage (message); }
	UValue* findValue (const char8* name) override;
	bool testCondition (const char8*) override { return false; }
	FUnknown* getObject (const char8*) override { return nullptr; }
	bool setObject (FUnknown*, const char8*, bool) override { return false; }
	CmObject* createView (CmObject*, CmObject*) override { return nullptr; }
	CmObject* viewCreated (CmObject* view, CmObject*) override { return view; }
	void notify (CmObject*, CmObject*) override {}

	void setTransform (IColorTransform* transform);
	IColorTransform* getTransform () const { return transform; }
	void syncFromTransform ();
	/** A value edited: its number into the matching shift. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	void setDeltas (int32 hue, int32 sat, int32 lum);
	bool isChanged ();
	void keepChanges () { keep = true; }
	void revert ();
	void restoreValues ();
	void markApplied ();
	void commit ();
	void loadStored ();
	void store ();
	void clearAndStore ();
	void resetToSkin ();

	UIntDefValue* hueValue () const { return values[0]; }
	UIntDefValue* satValue () const { return values[1]; }
	UIntDefValue* lumValue () const { return values[2]; }

private:
	IColorTransform* transform = nullptr; ///< counted
	UIntDefValue* values[3] = {};
	int32 applied[3] = {};
	bool keep = false;

	void setValuesTo (const int32 shifts[3]);
};

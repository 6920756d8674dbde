// UColorSetupController: runs a colour setup dialog from a skin template: a
// fixed set of basic colours, a working copy of a custom set, a colour
// wheel, a luminance bar, red/green/blue and hue/saturation/luminance
// values, a choice cell and the commands "apply", "insert", "remove",
// "reset", "incSat", "decSat", "incLum" and "decLum". Only a confirmation
// (tag 1) puts the working copy's entries into the custom set, in one
// deferred notification. Main thread only.
#pragma once

#include "ui/controllers/udialogcontroller.h"

class String;
class UColor;
class UColorCell;
class UColorSet;
class UColorSetController;
class UHueSatSelectorView;
class UIntValue;
class ULumSelectorView;

class UColorSetupController : public UDialogController
{
public:
	DECLARE_ABSTRACT_CMCLASS (UColorSetupController, UDialogController)

	/** Value tags. */
	enum Tag : int32
	{
		kConfirm = 1,
		kCancel = -1,
		kApply = 14514,
		kReset = 14515,
		kInsert = 14516,
		kRemove = 14517,
		kIncSat = 14518,
		kDecSat = 14519,
		kIncLum = 14520,
		kDecLum = 14521,
		kLevels = 14522,
		kHueSatLum = 14523,
	};

	/** Without a basic set the standard colours; works on a clone of the
	 * custom set (counted). */
	UColorSetupController (UColorSet* basicSet, UColorSet* customSet, const char8* templateName);
	~UColorSetupController () override;

	/** "Standard Colors": named colours 0..29 under their names. */
	static UColorSet* createStandardColors ();
	void setPreselectedIndex (int32 index) { preselectedIndex = index; }
	/** The working copy's name, "Color Setup" without one, "Project Colors"
	 * for "Event Colors"; translated. */
	void getTitle (String& out) const;
	/** Puts the colour into the choice cell, the values and the selectors. */
	void showColor (const UColor& color);

	bool wasApplied () const { return applied; }
	UColorSet* getWorkingSet () const { return workingSet; }
	UColorSetController* getCustomController () const { return customController; }
	UColorSetController* getBasicController () const { return basicController; }
	UColorCell* getChooseCell () const { return chooseCell; }
	ULumSelectorView* getLumSelector () const { return lumSelector; }
	UHueSatSelectorView* getHueSatSelector () const { return hueSatSelector; }

	/** The names above (made on first request, borrowed); nothing else. */
	UValue* findValue (const char8* name) override;
	using UDialogController::createView;
	CmObject* createView (CmObject* element, CmObject* description) override;
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** "ColorCell Selected" and "HLS Change"; then the base. */
	int32 handleControllerMessage (FMessage* message) override;

private:
	UColorCell* chooseCell = nullptr;
	ULumSelectorView* lumSelector = nullptr;
	UHueSatSelectorView* hueSatSelector = nullptr;
	UColorSet* basicSet = nullptr;
	UColorSetController* basicController = nullptr;
	UColorSet* customSet = nullptr;
	UColorSet* workingSet = nullptr;
	UColorSetController* customController = nullptr;
	bool applied = false;
	UIntValue* levels[6] = {}; ///< red, green, blue, hue, sat, lum
	UValue* commands[8] = {};  ///< remove, insert, apply, reset, incSat, decSat, incLum, decLum
	int32 preselectedIndex = -1;

	UIntValue* level (int32 which);
	void showHueSatLum (const UColor& c);
	void followSelectors ();
	void showLevels (const UColor& c);
	void selectCustom (int32 index);
	void updateCommandStates ();
};

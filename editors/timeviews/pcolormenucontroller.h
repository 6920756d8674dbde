// The project window's colour menu for events and its colour setup dialog.
// PColorMenuController serves the skin "colorMenu" ("Default Color", a
// separator, one swatch item per colour of the project's set) and
// "currentcolor"; a choice colours the selected events through the global
// "Color" / "Apply" action, and the setup entry (or a double click on a
// colour cell) runs the dialog "ColorSetupDialog" over the set.
// PEventColorSetupController is that dialog's controller: the base colour
// setup plus "saveCurrentInAppDefaults", "loadAppDefaultsToCurrent" and
// "resetCurrentToFactory". Main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/controllers/ucolorsetupcontroller.h"

class GAction;
class GActionProcessor;
class IController;
class MRoot;
class UColorSet;
class UColorValue;
class UMenu;
class UMenuValue;

class PColorMenuController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PColorMenuController, FController)

	enum Tags : int32
	{
		kSetupTag = 2088,
		kDefaultColorTag = 2089,
		kFirstColorTag = 2090,
	};
	/** Holds the set (a reference) and hears its changes. */
	explicit PColorMenuController (UColorSet* set);
	PColorMenuController (const PColorMenuController& other);
	~PColorMenuController () override;

	UColorSet* getColorSet () const { return colorSet; }
	/** "colorMenu" (made on first request) and "currentcolor" (made at the
	 * scheme's "eventBackDefault"); null for other names. */
	UValue* findValue (const char8* name) override;
	/** Appends "Default Color", a separator and one item per colour, each
	 * with a 15 x 15 swatch of its colour ("Couleur" and "Farbe" in a name
	 * read "Color"). */
	void buildMenu (UMenu& menu);
	/** The current colour without notification: -1 the default colour,
	 * else the set's colour. */
	void showColor (int32 index);
	/** The current colour's index in the set; -1 without one. */
	int32 currentIndex () const;
	/** "MenuSelect" (a colour tag applies it; 2088 runs the setup) and
	 * "ColorCell Selected" (a double click runs the setup, a click pops up
	 * the set's swatches); the rest is the base's. */
	int32 handleControllerMessage (FMessage* message) override;
	/** A change of the set rebuilds the menu; an undo or redo in the
	 * followed history of the step the last colour choice made shows the
	 * colour before the choice again, or the choice. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The project's history (a reference; null: none): a colour choice
	 * that colours events is a step there, and its undo takes the box back
	 * (it went on naming the undone colour). */
	void followHistory (GActionProcessor* processor);

	/** Runs the setup dialog with the colour of the index selected; true
	 * when it changed the set. The project window tells the change as
	 * "Color" / "Setup Changed". */
	bool runSetup (int32 selectedIndex);

private:
	UColorSet* colorSet = nullptr;       ///< a reference
	UColorValue* currentColor = nullptr; ///< a reference, on request
	UMenuValue* menuValue = nullptr;     ///< a reference, on request
	bool listening = false;
	GActionProcessor* history = nullptr; ///< a reference, heard
	GAction* choiceStep = nullptr;       ///< a reference: the step of the last choice
	int32 colorBeforeChoice = -1;
	int32 chosenColor = -1;
};

class PEventColorSetupController : public UColorSetupController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PEventColorSetupController, UColorSetupController)

	enum Tags : int32
	{
		kSaveTag = 45223,
		kLoadTag = 45224,
		kResetTag = 45225,
	};

	PEventColorSetupController (UColorSet* basicSet, UColorSet* customSet, const char8* templateName);
	~PEventColorSetupController () override;

	/** The three commands by name (made on first request), else the base's. */
	UValue* findValue (const char8* name) override;
	/** A press of a command acts on the working copy or the settings, then
	 * the base reacts. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	UValue* commands[3] = {}; ///< save, load, reset; a reference each
};

/** The "colorMenu" value of the holder's colour menu controller (kept as
 * the holder's object "PColorMenuController"), made over the root's event
 * colour set when missing; null without a holder or a set. */
UValue* getEventColorMenu (IController* holder, MRoot* root);

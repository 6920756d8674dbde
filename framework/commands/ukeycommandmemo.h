// UKeyCommandMemo: a one-line control that reminds the user of a command and
// its keys: "<category> - <name>" (translated) on the left, the key
// bindings (or "Not Assigned") on the right, above a thin grey line. A
// click opens the key commands editor on the command: always when the
// command has no key, else only with a modifier key held. Skins make it with
// "keycommandmemo" and the control attributes "commandCategory" and
// "commandName". Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/controls/ucontrol.h"

class GCommand;

class UKeyCommandMemo : public UControl
{
public:
	DECLARE_CMCLASS (UKeyCommandMemo, UControl)

	explicit UKeyCommandMemo (const URect& rect = URect (), const char16* viewName = nullptr);
	/** Keeps a reference to the command. */
	UKeyCommandMemo (const URect& rect, GCommand* command, const char16* viewName);
	/** Looks the command up at once. */
	UKeyCommandMemo (const URect& rect, const char8* category, const char8* name, const char16* viewName);
	UKeyCommandMemo (const UKeyCommandMemo& other);
	~UKeyCommandMemo () override;

	GCommand* getCommand () const { return command; }
	const String& getLabel () const { return label; }
	/** The key text without its brackets, or the translated "Not Assigned";
	 * hasKeys tells which. */
	String getShownKeyText (bool& hasKeys) const;

	/** Finds the command by the control attributes when none is set,
	 * builds the label once and fits the width. */
	bool attached (UView* newParent) override;
	/** Width: label (font 1) + key text with brackets (font 6) + 20. */
	void sizeToContent ();
	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override;
	/** "Wheel" is refused. */
	int32 handleMessage (FMessage* message) override;

private:
	GCommand* command = nullptr; ///< counted
	String label;

	void setCommand (GCommand* newCommand);
	bool keyText (String& text) const;
};

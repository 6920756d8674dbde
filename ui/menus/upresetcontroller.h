// UPresetController offers a preset list value and its store, remove and
// rename actions to skin templates by name, and builds the preset menu
// control for the view "preset control".
//
// Main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"

class UMenuValue;
class UPresetListValue;
class UValue;

/** Offers a preset list value to skins: "preset list", the action values
 * "store preset", "remove preset", "rename preset" and the menu value
 * "storeremovemenu" (made on first request, this controller their target),
 * and the view "preset control". */
class UPresetController : public FController
{
public:
	DECLARE_CMCLASS (UPresetController, FController)

	/** Takes over the caller's reference to the value. */
	explicit UPresetController (UPresetListValue* value = nullptr);
	/** Shares the value with a reference of its own; makes its own action
	 * values. */
	UPresetController (const UPresetController& other);
	UPresetController& operator= (const UPresetController&) = delete;
	~UPresetController () override;

	UPresetListValue* getPresetListValue () const { return value; }
	/** The names of the table (exact); null for any other. */
	UValue* findValue (const char8* name) override;
	/** "preset control": a preset option menu over the value (style border
	 * and alwaysnotify; a skin node's properties "midiplugstyle",
	 * "invisible" and "hidefirst", else a control node's "style"). */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** A non-zero action value stores, removes or renames; the menu's tag
	 * 8888 stores, 8889 removes. */
	void updateFrom (CmObject* sender, int32 message) override;

	static constexpr int32 kStoreTag = 8888;
	static constexpr int32 kRemoveTag = 8889;

private:
	UPresetListValue* value = nullptr;
	UValue* storeValue = nullptr;
	UValue* removeValue = nullptr;
	UValue* renameValue = nullptr;
	UMenuValue* menuValue = nullptr;

	UValue* makeActionValue (UValue*& slot);
};

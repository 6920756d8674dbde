// The zoom presets of a time editor: a small button in the zoom strip whose
// menu holds "Zoom Full", "Zoom to Locators", the editor's stored zooms, one
// entry per cycle marker of the project, "Add" and "Organize...". The button
// also answers the key commands "Zoom" / "Zoom Preset N". A preset is one
// number: the zoom in seconds per pixel ("Zoom Factor"). Main thread only.
#pragma once

#include "ui/menus/upresetlistvalue.h"
#include "ui/views/uview.h"

class FPresetList;
class PTimeEditController;
class UMenu;

class PZoomMemory : public UView, public IPresetStorage
{
public:
	DECLARE_ABSTRACT_CMCLASS (PZoomMemory, UView)

	enum Tags : int32
	{
		kAddTag = 1000,
		kOrganizeTag = 1001,
		kFirstMarkerTag = 1002,
	};
	static constexpr const char8* kFactorKey = "Zoom Factor";

	/** The editor's file-backed preset list (its settings name + "Zoom")
	 * read, the button at the right edge (the skin bitmap "bmZoomMemory"
	 * where one exists, else a down arrow of the view's height); the view
	 * becomes a handler of the command manager until it goes. */
	PZoomMemory (const URect& rect, PTimeEditController* controller);
	/** Shares the preset value and the controller. */
	PZoomMemory (const PZoomMemory& other);
	~PZoomMemory () override;

	PTimeEditController* getController () const { return controller; }
	UPresetListValue* getPresetValue () const { return presetValue; }
	/** The menu as the button opens it (the caller's reference). */
	UMenu* buildMenu ();
	/** A press of the button pops the menu up below the view. */
	void valueChanged (UValue* value);
	void updateFrom (CmObject* sender, int32 message) override;
	/** "MenuSelect": Add, Organize... or a cycle marker's range; "Interpret"
	 * and "CanInterpret" of "Zoom Preset N" (see the notes). */
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;

	//--- IPresetStorage
	/** "Zoom Factor": the scale's zoom in seconds per pixel; null without a
	 * time scale. */
	FAttributes* createPresetAttributes (CmObject* object) override;
	/** The stored zoom (held to 32-bit float precision) around the editor's
	 * anchor, one zoom undo step; false only for data that is no attribute
	 * set. */
	bool restorePreset (CmObject* object, CmObject* data) override;

	/** The same two, by the names the editors know them. */
	FAttributes* storePreset () { return createPresetAttributes (nullptr); }
	bool loadPreset (CmObject* data) { return restorePreset (nullptr, data); }

	/** The preset list's ID for an editor: its settings name + "Zoom". */
	static String listIdFor (PTimeEditController& controller);

private:
	UPresetListValue* presetValue = nullptr; ///< one reference
	FPresetList* list = nullptr;              ///< given back with releaseList
	PTimeEditController* controller = nullptr;
	bool handlerAdded = false;

	int32 interpret (FMessage* message);
	bool zoomToMarker (int32 index);
};

/** An older form of zoom memory: archives that hold it load, and what it
 * held is read and dropped (a count, then per record a text, two times and
 * two integers). Reading stops at the end of the bytes whatever the count
 * says. It writes nothing of its own. */
class PZoomLocations : public CmObject
{
public:
	DECLARE_CMCLASS (PZoomLocations, CmObject)

	PZoomLocations () = default;
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override { return true; }
};

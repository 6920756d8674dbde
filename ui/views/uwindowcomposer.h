// The window composer builds a view out of parts a skin declares around a
// centre: one centre part and side parts at the top, left, right and bottom.
// Each switchable side part has a "show" value; a part shown is an
// extensible view's extension (UExtensibleView) beside everything composed
// so far, so the parts switch themselves on and off with their values.
//
// A skin declares the parts in a "windowcomposer" resource (its "item"
// children, read into a UWindowComposerDescription) and places the
// composition with a "windowcomposerview" element: the view builder makes a
// UWindowComposerController (the description, the show and title values,
// the remembered choice, the exclusive groups) and a UWindowComposerView,
// which composes at its first attach.
//
// Stored form: with a storage ID the show values live in the defaults pool,
// group = the storage ID, key "window-composer", an FAttributes of one
// integer per switchable part named by its show value ("show-left0", ...),
// read when the controller is made and written when it goes.
//
// Main thread only.
#pragma once

#include "core/ipersistent.h"
#include "ui/controllers/controllerguard.h"
#include "objects/cmarray.h"
#include "ui/controllers/fcontroller.h"
#include "ui/views/uview.h"

#include <string>
#include <vector>

class FTagNode;
class UIDescription;
class UValue;
class UValueContainer;

class UWindowComposerItem : public CmObject
{
public:
	DECLARE_CMCLASS (UWindowComposerItem, CmObject)

	enum Location : int32
	{
		kCenter = 0x1,
		kTop = 0x2,
		kLeft = 0x4,
		kRight = 0x8,
		kBottom = 0x10,
		kInner = 0x20,
		kSideMask = 0x1F,
	};
	enum Style : int32
	{
		kOptional = 0x1,
		kDefaultShow = 0x2,
		kSizable = 0x4,
		kAttachInvert = 0x8,
		kResize = 0x10,
	};

	UWindowComposerItem () = default;
	UWindowComposerItem (const UWindowComposerItem& other) = default;

	/** An item of an "item" node; null without a "location" attribute. */
	static UWindowComposerItem* createFromNode (const FTagNode* node);

	/** Optional, or named by a "value" attribute, or given a show value. */
	bool isSwitchable () const { return (style & kOptional) != 0 || !valueName.empty () || !showValueName.empty (); }
	/** The side without "inner": kTop, kLeft, kRight or kBottom exactly;
	 * 0 for the centre and other words. */
	int32 getSide () const;

	std::string templateName;
	int32 location = 0;
	int32 style = 0;
	String title;
	std::string exclusive;
	std::string showValueName;
	std::string valueName;
};

class UWindowComposerDescription : public FObject
{
public:
	DECLARE_FCLASS (UWindowComposerDescription, FObject)

	UWindowComposerDescription () = default;
	~UWindowComposerDescription () override;
	UWindowComposerDescription (const UWindowComposerDescription&) = delete;
	UWindowComposerDescription& operator= (const UWindowComposerDescription&) = delete;

	/** A description of a "windowcomposer" node (the caller's reference):
	 * its storage and controller IDs and an item per accepted "item"
	 * child; null for another node. */
	static UWindowComposerDescription* createFromNode (const FTagNode* node);
	/** The "windowcomposer" resource of the name in the description, read
	 * (the caller's reference); null when there is none. */
	static UWindowComposerDescription* find (UIDescription* skin, const char8* name);

	/** The storage ID, else "window-composer". */
	std::string getComposerName () const { return storageId.empty () ? "window-composer" : storageId; }
	int32 countItems () const { return (int32)items.size (); }
	UWindowComposerItem* getItem (int32 index) const;
	/** Takes over the caller's reference. */
	void addItem (UWindowComposerItem* item) { items.push_back (item); }

	std::string storageId;
	std::string controllerId;

private:
	std::vector<UWindowComposerItem*> items; ///< owned, in declaration order
};

class UWindowComposerController : public FController, public IPersistent
{
public:
	DECLARE_CMCLASS (UWindowComposerController, FController)

	static constexpr const char8* kSettingsKey = "window-composer";
	static constexpr const char8* kPanelTemplate = "WindowComposer";

	/** Keeps the description (counted) and the host (borrowed, watched); adds the
	 * built-in panel template to the current skin for an unnamed composer
	 * that lacks it; makes the show and title values; loads the stored
	 * choice; registers with the host under the composer's name. */
	UWindowComposerController (UWindowComposerDescription* description, IController* host);
	UWindowComposerController (const UWindowComposerController& other);
	/** Stores the choice (with a storage ID) and lets the values go. */
	~UWindowComposerController () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }

	/** A value of the container, else the show value of the item whose
	 * "value" attribute names it; null otherwise. */
	UValue* findValue (const char8* name) override;
	/** A show value switched on switches the other parts of its exclusive
	 * group off. */
	void updateFrom (CmObject* sender, int32 message) override;

	//--- IPersistent: the show values as integers named by their show value
	// names; 2 for anything but an FAttributes.
	tresult getClassID (char*) override { return kNotImplemented; }
	tresult saveAttributes (IAttributes* attributes) override;
	tresult loadAttributes (IAttributes* attributes) override;

	/** The parts in the order they are composed: the centre, then the inner
	 * parts of left, right, top and bottom (each side last declared first),
	 * then the other parts in the same order. Borrowed. */
	std::vector<UWindowComposerItem*> orderItems () const;
	/** The extensible view's flags for a part. */
	static int32 extensionStyle (const UWindowComposerItem& item);

	UWindowComposerDescription* getDescription () const { return description; }
	/** The host, or null once it went (watched where it announces its end). */
	IController* getHost () const { return host.get (); }
	UValueContainer* getValues () const { return values; }

private:
	UWindowComposerDescription* description = nullptr; ///< counted
	ControllerGuard host;                              ///< borrowed, watched
	UValueContainer* values = nullptr;                 ///< owned

	void createValues ();
	void loadStored ();
	void storeChoice ();
};

class UWindowComposerView : public UView
{
public:
	DECLARE_CMCLASS (UWindowComposerView, UView)

	/** Keeps the controller (counted); composes at the first attach. */
	UWindowComposerView (const URect& frame, UWindowComposerController* controller);
	UWindowComposerView (const UWindowComposerView& other);
	~UWindowComposerView () override;

	/** The view's attach, then the composition once. */
	bool attached (UView* newParent) override;
	/** Builds the composition anew from the controller's parts: the first
	 * part whose template builds is the core, every later part whose
	 * template exists wraps it in an extensible view; the result follows
	 * every edge. */
	void compose ();
	bool isComposed () const { return composed; }
	UWindowComposerController* getController () const { return controller; }

private:
	UWindowComposerController* controller = nullptr; ///< counted
	bool composed = false;
};

// Custom parts: a short ordered sequence the user builds from a fixed set of
// named kinds (the parts of a generated file name, for one).
//
// CustomPart is one element (a kind identifier and its name);
// CustomPartCollection holds the sequence, announces every change (deferred,
// message 1) and keeps its attribute form ("numParts", the list "parts").
// IPartProviderController supplies the kinds; StringPartProvider is the one
// built from (identifier, name) pairs. UCustomPartController edits a
// collection for a skin: the view named "CustomPartCollection" becomes a row
// of part views (mode 0), one per part, each built from the template named by
// the view's property "PartTemplate" with a UPartPopupController of its own
// ("list": the part's kind as a menu offering its own kind and the unused
// ones; "remove"); the value "addPart" appends the first unused kind and is
// enabled while the collection holds fewer than the most parts. The row is
// rebuilt on every change of the collection.
//
// The row (UPartCollectionPopupTypeView) reorders its parts by dragging
// them over each other, removes a part dragged out of it and puts it back
// where it enters again; the fewest parts always stay. In mode 1 the view
// is a palette (UCustomPartPalette) of one image per kind, from which kinds
// are dragged elsewhere. Each part view carries the object attribute
// "CustomPart" (borrowed) naming its part.
//
// Threads: main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/base/guardptr.h"
#include "ui/controllers/uvaluecontainer.h"

#include <string>
#include <utility>
#include <vector>

class UBitmap;
class UDragPack;
class UMenuValue;
class UView;

//------------------------------------------------------------------------
class CustomPart : public CmObject
{
public:
	DECLARE_CMCLASS (CustomPart, CmObject)

	CustomPart () = default;
	CustomPart (int32 identifier, const char16* name);
	CustomPart (const CustomPart& other) = default;

	int32 getIdentifier () const { return identifier; }
	const String& getName () const { return name; }

	/** "identifier" (integer) and "name" (text). */
	bool storeAttributes (FAttributes& attributes) override;
	/** What the set holds; a missing entry keeps the current value. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	String name;
	int32 identifier = 0;
};

//------------------------------------------------------------------------
class CustomPartCollection : public CmObject
{
public:
	DECLARE_CMCLASS (CustomPartCollection, CmObject)

	CustomPartCollection () = default;
	/** Holds the same parts (a reference each). */
	CustomPartCollection (const CustomPartCollection& other);
	CustomPartCollection& operator= (const CustomPartCollection&) = delete;
	~CustomPartCollection () override;

	int32 countParts () const { return static_cast<int32> (parts.size ()); }
	/** Null outside 0..count-1. */
	CustomPart* getPart (int32 index) const;
	/** -1 when the part is not held. */
	int32 indexOf (const CustomPart* part) const;
	/** The identifiers in order. */
	std::vector<int32> getIdentifiers () const;

	/** Adds a reference to the part (the caller keeps its own) and inserts
	 * it at the index; a negative index (or one past the end) appends. */
	void insertPart (CustomPart* part, int32 index);
	/** Releases the collection's reference; nothing when not held. */
	void removePart (CustomPart* part);
	/** Moves the part to the index (clamped); false when it is not held. */
	bool movePart (CustomPart* part, int32 index);
	/** Every part released. */
	void removeAll ();

	/** "numParts" and one object per part in the list "parts". */
	bool storeAttributes (FAttributes& attributes) override;
	/** Empties the collection, then takes "numParts" objects of "parts" in
	 * order (objects of other classes skipped; missing ones end it). */
	bool loadAttributes (FAttributes& attributes) override;

private:
	std::vector<CustomPart*> parts;
};

//------------------------------------------------------------------------
/** The kinds a custom-part controller offers. */
class IPartProviderController : public FUnknown
{
public:
	virtual int32 getPartCount () = 0;
	/** A new part of the kind at the index (the caller's reference), null
	 * when the index is not below the count. */
	virtual CustomPart* createPart (int32 index) = 0;
	/** A new part of the kind with the identifier, null when none has it. */
	virtual CustomPart* createPartById (int32 identifier) = 0;
	/** The identifier of the kind at the index (-1 outside). */
	virtual int32 getPartId (int32 index) = 0;
	/** The position of the kind, -1 when absent. */
	virtual int32 indexOfId (int32 identifier) = 0;
	/** The number the provider was built with. */
	virtual int32 getProviderType () = 0;
	/** A new image showing the part's name (the caller's reference). */
	virtual UBitmap* createPartImage (CustomPart* part) = 0;

	static constexpr FUID iid {0x5C1E9A37, 0x8B2D4F60, 0xA41C7E95, 0x2D6B3F18};

protected:
	~IPartProviderController () = default;
};

/** Kinds from (identifier, name) pairs, kept in the order they came. */
class StringPartProvider : public FObject, public IPartProviderController
{
public:
	explicit StringPartProvider (int32 type = 0) : type (type) {}

	/** Adds the pair unless the identifier is there already. The name is
	 * the untranslated text. */
	void addPart (const char16* name, int32 identifier);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	int32 getPartCount () override { return static_cast<int32> (entries.size ()); }
	CustomPart* createPart (int32 index) override;
	CustomPart* createPartById (int32 identifier) override;
	int32 getPartId (int32 index) override;
	int32 indexOfId (int32 identifier) override;
	int32 getProviderType () override { return type; }
	/** The translated name in the default font of size 12, 4 pixels in
	 * from the edges of a white image framed in black. */
	UBitmap* createPartImage (CustomPart* part) override;

private:
	std::vector<std::pair<int32, std::u16string>> entries;
	int32 type;
};

//------------------------------------------------------------------------
class UPartPopupController;

class UCustomPartController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCustomPartController, UValueContainer)

	enum Mode : int32
	{
		kPopupRow = 0, ///< a row of part popups
		kPalette = 1,  ///< a palette of kinds
	};

	/** Counted references to both; a dependent of the collection. In mode 0
	 * the value "addPart" (tag 0). */
	UCustomPartController (CustomPartCollection* collection, IPartProviderController* provider, int32 mode,
	                       int32 minParts, int32 maxParts);
	UCustomPartController (const UCustomPartController&) = delete;
	UCustomPartController& operator= (const UCustomPartController&) = delete;
	~UCustomPartController () override;

	CustomPartCollection* getCollection () const { return collection; }
	IPartProviderController* getProvider () const { return provider; }
	int32 getMode () const { return mode; }
	int32 getMinParts () const { return minParts; }
	int32 getMaxParts () const { return maxParts; }
	/** The row made for "CustomPartCollection" (borrowed), or null. */
	UView* getHostView () const;
	int32 countPopupControllers () const { return static_cast<int32> (popups.size ()); }
	UPartPopupController* getPopupController (int32 index) const;

	/** Only for the view named "CustomPartCollection": in mode 0 a row in
	 * the node's rectangle attached at all four edges, the part template
	 * and margin from the node's properties "PartTemplate" and "PartMargin"
	 * (-1: the scheme's "margin"), built at once; in mode 1 a palette of
	 * the kinds in the node's rectangle. */
	CmObject* createView (CmObject* element, CmObject* description) override;

	/** The part of the identifier in place of the part (at its index); the
	 * old part goes when the collection then holds more than the fewest.
	 * An unknown identifier changes nothing. */
	void replacePart (CustomPart* part, int32 identifier);
	/** Removes the part when the collection holds more than the fewest. */
	void removePartIfAllowed (CustomPart* part);
	/** a to b's index, then b to a's former index, when both are held. */
	void swapParts (CustomPart* a, CustomPart* b);
	/** The row of mode 0 made anew: one view per part from the part
	 * template, side by side with the margin between them; each part's
	 * menu offers its own kind and those no other part uses; "remove" is
	 * disabled (its view hidden) at the fewest parts; "addPart" is enabled
	 * below the most. */
	void rebuild ();

	/** "addPart" set: the first unused kind appended. The collection's
	 * change: the row rebuilt (mode 0). */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	CustomPartCollection* collection;
	IPartProviderController* provider;
	// The skin's view tree holds it; watched, as the controller outlives it
	// (a collection changing after the view went rebuilds nothing).
	GuardPtr<UView> hostView;
	int32 mode;
	int32 minParts;
	int32 maxParts;
	int32 partMargin = -1;
	std::string partTemplate;
	std::vector<UPartPopupController*> popups; ///< owned
};

/** The controller of one part's view in the row: "remove" (tag 0) and
 * "list" (tag 1, the part's kind as a menu value in tag mode). */
class UPartPopupController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPartPopupController, UValueContainer)

	/** Borrows owner and part; takes over the menu value's reference. */
	UPartPopupController (UCustomPartController* owner, CustomPart* part, UMenuValue* list);
	UPartPopupController (const UPartPopupController&) = delete;
	UPartPopupController& operator= (const UPartPopupController&) = delete;

	CustomPart* getPart () const { return part; }
	UMenuValue* getList () const;
	/** The view the template made under the name "remove" (borrowed), or null. */
	UView* getRemoveView () const { return removeView; }

	/** Remembers the view named "remove". */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** "list": the part replaced by the chosen kind; "remove" set: the part
	 * removed when the collection holds more than the fewest. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	UCustomPartController* owner;
	CustomPart* part;
	UView* removeView = nullptr;
};

/** The attribute naming a part view's part (borrowed). */
inline constexpr const char8* kCustomPartAttribute = "CustomPart";
/** The part of a view's "CustomPart" attribute, or null. */
CustomPart* customPartOf (const UView* view);

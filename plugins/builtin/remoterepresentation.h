// Remote representations: how a hardware remote control shows the
// parameters of one hosted plug-in. A root holds pages, a page cells (one
// per control position of the surface), a cell layers (the stacked functions
// of that position). A layer names its control type, the plug-in parameter
// it drives (by parameter ID; tag = ID + 4201 toward the hosted processor),
// a title and a value display (names of several lengths for displays of
// several widths), an optional response curve, a link to another page and a
// few styling attributes.
//
// The remote side reaches the tree through the KpxPlugDevice interfaces;
// pointers they hand out are borrowed (a successful query adds a reference).
// The file form (XML) is written by writeXml and read by loadFromStream;
// the builders make a representation from the plug-in's parameters or its
// unit tree when none is stored.
//
// Every node has two names: the node name (FNode's, unique among siblings)
// and a title. A name given in code sets only the title; a file's "name"
// sets both. The interfaces' name operations use the title; files, page
// links and page lookups by name use the node name.
//
// Ownership: a node owns its children, a layer its displays and curve and a
// counted reference to the page it links to (so a link never dangles when
// the page leaves the tree); the root lets go of every link before its pages
// go, which breaks the cycles of pages that link each other. A RepresentationRoot holds one reference to
// its effect. Threads: the main thread; no locks.
#pragma once

#include "core/fnode.h"
#include "core/fuid.h"

#include <string>
#include <vector>

class CmString;
class FAttributes;
class FStream;
class IAttributes2;
class KpxCtrlInternalEffect;
class KpxUnitNode;
class UValue;
class UView;
class UWindow;
struct FVariant;

namespace KpxPlugDevice {

class INode : public FUnknown
{
public:
	virtual int32 countChildren () = 0;
	/** The child, none out of range or when it is no representation node. */
	virtual INode* getChild (int32 index) = 0;
	/** The title. */
	virtual const char16* getName () = 0;
	static constexpr FUID iid{0xE0F07B9B, 0x540E4013, 0x8895A715, 0x4A546139};
};

class INode2 : public INode
{
public:
	/** A default child (root: page, page: cell, cell: layer); none for layers. */
	virtual INode2* addChild () = 0;
	virtual bool setName (const char16* name) = 0;
	virtual int32 getIndex () = 0;
	static constexpr FUID iid{0x941AE2EE, 0x1DBB4ED5, 0x8AAB24F5, 0xBE005CAC};
};

class IDisplay : public FUnknown
{
public:
	/** Parameter ID + 4201 (4200 without a parameter). */
	virtual int32 getParameterTag () = 0;
	/** At most 64 characters and a zero; 0, or 1 without that name. */
	virtual int32 getName (int32 index, char16* buffer) = 0;
	/** The longest non-empty name of at most maxLength characters; 0, or 1. */
	virtual int32 getBestName (char16* buffer, int32 maxLength) = 0;
	static constexpr FUID iid{0x4FBC576B, 0xC76C4DAD, 0xBD606423, 0x0ECB1CCA};
};

class ILayer : public FUnknown
{
public:
	virtual int32 getType () = 0;
	/** Parameter ID + 4201, -1 without a parameter. */
	virtual int32 getParameterTag () = 0;
	virtual IDisplay* getTitleDisplay () = 0;
	virtual IDisplay* getValueDisplay () = 0;
	/** None when the set is empty. */
	virtual IAttributes2* getAttributes () = 0;
	/** 1 without a curve; else count samples over 0..1 and 0. */
	virtual int32 getCurveValues (float* values, int32 count) = 0;
	virtual INode* getLinkedPage () = 0;
	virtual bool hasCurve () = 0;
	static constexpr FUID iid{0x3E0B8B37, 0x732B4351, 0xB3901736, 0x99126F13};
};

class ILayer2 : public ILayer
{
public:
	/** Values above 7 (taken unsigned) are ignored. */
	virtual void setType (int32 type) = 0;
	virtual void setParameterTag (int32 tag) = 0;
	virtual void setLinkedPage (FUnknown* page) = 0;
	virtual void setTitleNames (const char16* text) = 0;
	virtual void removeTitleDisplay () = 0;
	virtual void removeValueDisplay () = 0;
	virtual void copyFrom (FUnknown* layer) = 0;
	virtual bool setAttribute (const char8* name, const FVariant& value) = 0;
	virtual bool removeAttribute (const char8* name) = 0;
	virtual void removeAllAttributes () = 0;
	static constexpr FUID iid{0x059B0D5E, 0x908F45F0, 0xB95A7839, 0xEFEC5E72};
};

class ICell : public FUnknown
{
public:
	virtual ILayer2* findUnresolvedLinkLayer () = 0;
	virtual ILayer2* findLayerByAttribute (const char8* name, const char16* value) = 0;
	static constexpr FUID iid{0x0C173214, 0x0D13473D, 0x8526CE35, 0x38F97880};
};

class IPage : public FUnknown
{
public:
	virtual int32 getUnitID () = 0;
	virtual ILayer2* findUnresolvedLinkLayer () = 0;
	virtual ILayer2* findLayerByAttribute (const char8* name, const char16* value) = 0;
	virtual ILayer2* getLayer (int32 cell, int32 layer) = 0;
	static constexpr FUID iid{0x664E4FFB, 0x531C4DD2, 0x90ECDC43, 0x8D836ECC};
};

class IRepresentation : public FUnknown
{
public:
	virtual IPage* getPage (int32 index) = 0;
	virtual IPage* getPageByUnitID (int32 unitId) = 0;
	static constexpr FUID iid{0x162C1B27, 0x17A64E70, 0x9ADB12D4, 0xEA539207};
};

class IRepresentation2 : public IRepresentation
{
public:
	virtual void setCellCount (int32 count) = 0;
	virtual int32 getCellCount () = 0;
	virtual void setLayerCount (int32 count) = 0;
	virtual int32 getLayerCount () = 0;
	static constexpr FUID iid{0xA8232E60, 0x3B244CFA, 0xB0ABEE53, 0xB69916ED};
};

} // namespace KpxPlugDevice

/** The element form of an object: written at a depth of tabs, read from an
 * element's attributes (name, value pairs ended by a null name). */
class IXmlImportExport
{
public:
	/** 0 when written. */
	virtual int32 writeXml (FStream& stream, int32 depth) = 0;
	virtual void readXmlAttributes (const char8** attributes) = 0;

protected:
	~IXmlImportExport () = default;
};

/** Vendor, name, version and host: 8-bit texts of at most 63 bytes. */
struct RepresentationIdentity
{
	char8 vendor[64] {};
	char8 name[64] {};
	char8 version[64] {};
	char8 host[64] {};

	/** Copies at most 63 bytes and a zero into the field. */
	static void setField (char8 (&field)[64], const char8* text);
};
static_assert (sizeof (RepresentationIdentity) == 256);

/** The "plugin" record of a representation document: the plug-in's class
 * ID, name and vendor (UTF-8), kept from a file read and written back. The
 * texts come from files: each is cut at kMaxText bytes, never inside a
 * character; a class ID other than 32 hexadecimal digits is ignored. */
struct PluginTag
{
	static constexpr size_t kMaxText = 255;

	FUID classId;
	bool hasClassId = false;
	std::string name;
	std::string vendor;

	/** Replaces the record by the element's attributes. */
	void readXmlAttributes (const char8** attributes);
	/** The empty element on a line of its own at the depth; nothing for an
	 * empty record. */
	void writeXml (FStream& stream, int32 depth) const;
	bool isEmpty () const { return !hasClassId && name.empty () && vendor.empty (); }
};

class RepresentationPage;

//------------------------------------------------------------------------
class RepresentationNode : public FNode, public KpxPlugDevice::INode2, public IXmlImportExport
{
public:
	DECLARE_CMCLASS (RepresentationNode, FNode)

	/** The title only (the node name stays empty). */
	explicit RepresentationNode (const char8* title = nullptr);
	RepresentationNode (const RepresentationNode& other);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FNode::addRef (); }
	uint32 release () override { return FNode::release (); }

	/** Asked of the parent, up to the root. */
	virtual UValue* getParameterValue (int32 parameterId);
	virtual bool getParameterTitle (int32 parameterId, String& out);
	virtual int32 countChildNodes () { return FNode::countChildren (); }
	virtual RepresentationNode* getChildNode (int32 index);
	virtual const String& getTitle () const { return title; }
	/** Appends the default child (see the classes); none here. */
	virtual RepresentationNode* addDefaultChild () { return nullptr; }
	virtual void setTitle (const String& text) { title = text; }
	virtual int32 getIndexInParent () { return FNode::getIndex (); }
	/** Both the title and the node name. */
	void setBothNames (const char8* text);
	/** The node's part of the preview window (representationpreview.cpp;
	 * the caller's reference), or null; none for a plain node. Main thread. */
	virtual UView* createView () { return nullptr; }

	// ---- FNode: a child only when it is a representation node ----
	using FNode::addChild;
	using FNode::countChildren;
	using FNode::getIndex;
	using FNode::getName;
	using FNode::setName;
	FNode* getChild (int32 index) const override;

	// ---- INode2 ----
	int32 countChildren () override { return FNode::countChildren (); }
	KpxPlugDevice::INode* getChild (int32 index) override;
	const char16* getName () override { return title.text16 (); }
	KpxPlugDevice::INode2* addChild () override;
	bool setName (const char16* name) override;
	int32 getIndex () override { return getIndexInParent (); }

	// ---- IXmlImportExport: a plain node writes nothing (1) ----
	int32 writeXml (FStream& stream, int32 depth) override { return 1; }
	void readXmlAttributes (const char8** attributes) override;

protected:
	String title;
};

//------------------------------------------------------------------------
class RepresentationRootBase : public RepresentationNode, public KpxPlugDevice::IRepresentation2
{
public:
	DECLARE_CMCLASS (RepresentationRootBase, RepresentationNode)

	/** cellsPerPage below 1 gives 1; layers per cell start at 0. */
	explicit RepresentationRootBase (const RepresentationIdentity* identity = nullptr, int32 cellsPerPage = 8);
	RepresentationRootBase (const RepresentationRootBase& other);
	/** Lets go of the page links first, so pages linking each other go too. */
	~RepresentationRootBase () override;
	/** The pages stacked in a scroll view 4 page heights high, one page
	 * height a step; null without a page view. */
	UView* createView () override;
	/** Every layer of the tree lets go of its linked page. */
	void unlinkAll ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FNode::addRef (); }
	uint32 release () override { return FNode::release (); }

	/** 1 for none; else reads the whole stream, resolves the links, 0 (a
	 * malformed document keeps what was read before the error). */
	virtual int32 loadFromStream (FStream* stream);
	const RepresentationIdentity& getIdentity () const { return identity; }
	/** The "representation" element of the identity with the pages, at the depth. */
	void writeRepresentation (FStream& stream, int32 depth);
	/** Whether a "representation" element's attributes fit this identity. */
	bool matchesIdentity (const char8** attributes) const;
	/** The "plugin" record of the document last read (empty before). */
	const PluginTag& getPluginTag () const { return pluginTag; }
	void setPluginTag (const PluginTag& tag) { pluginTag = tag; }
	/** The first page whose node name equals the name. */
	RepresentationPage* findPageByName (const char8* name) const;
	/** Links every unresolved link layer to the page its "linkedTo" names. */
	void resolveLinks ();
	RepresentationPage* getPageNode (int32 index) const;

	RepresentationNode* addDefaultChild () override;
	void readXmlAttributes (const char8** attributes) override;

	// ---- IRepresentation2 ----
	KpxPlugDevice::IPage* getPage (int32 index) override;
	KpxPlugDevice::IPage* getPageByUnitID (int32 unitId) override;
	void setCellCount (int32 count) override;
	int32 getCellCount () override { return cellsPerPage; }
	void setLayerCount (int32 count) override;
	int32 getLayerCount () override { return layersPerCell; }

protected:
	RepresentationIdentity identity;
	PluginTag pluginTag;
	int32 cellsPerPage = 8;
	int32 layersPerCell = 0;
};

//------------------------------------------------------------------------
/** A root bound to the hosted processor it represents. */
class RepresentationRoot : public RepresentationRootBase
{
public:
	/** Adds a reference to the effect (may be null). */
	RepresentationRoot (const RepresentationIdentity& identity, KpxCtrlInternalEffect* effect, int32 cellsPerPage);
	~RepresentationRoot () override;
	RepresentationRoot (const RepresentationRoot&) = delete;
	RepresentationRoot& operator= (const RepresentationRoot&) = delete;

	KpxCtrlInternalEffect* getEffect () const { return effect; }
	void releaseEffect ();
	/** Opens the preview window (its view moved in by 5 pixels, the window
	 * type as remembered) and answers it; an empty window for a
	 * representation without pages. */
	UWindow* showPreview ();
	/** The effect's value of tag id + 4201. */
	UValue* getParameterValue (int32 parameterId) override;
	bool getParameterTitle (int32 parameterId, String& out) override;
	/** The whole document (the depth is ignored); 0 when written. Its
	 * plug-in record is the bound effect's (from the registry), else the
	 * record read when it names the effect's class or, without an effect,
	 * any class (then without the parameter list); 1 without either. */
	int32 writeXml (FStream& stream, int32 depth) override;
	/** Binds the effect for the call (when given) and reads the first
	 * representation file found (the first folder only with searchAll); 0
	 * when one was read. */
	int32 loadFromFiles (KpxCtrlInternalEffect* given, bool searchAll);
	/** Into the first representation folder; 1 without effect or file. */
	int32 saveToFile ();
	/** The file of the identity in the folder (vendor and name below it). */
	bool buildFilePath (const std::string& folder, std::string& path) const;

	// ---- builders ----
	/** Copies the layers of another representation (its page count, this
	 * root's cell and layer counts); false for none. */
	bool copyLayersFrom (RepresentationRootBase* other);
	/** Places the effect's automatable parameters on at most 10 pages; false
	 * unless an effect is bound. */
	bool buildFromParameters ();
	/** Replaces the pages by the unit tree's; 1 without effect. */
	int32 buildFromUnits ();
	/** The pages of the unit's parameters, then of its sub-units. */
	void addUnitPages (KpxUnitNode* unit);

private:
	KpxCtrlInternalEffect* effect = nullptr;
};

//------------------------------------------------------------------------
class RepresentationLayer;

class RepresentationPage : public RepresentationNode, public KpxPlugDevice::IPage
{
public:
	DECLARE_CMCLASS (RepresentationPage, RepresentationNode)

	explicit RepresentationPage (const char8* title = nullptr, int32 cells = 0, int32 layersPerCell = 0,
	                             int32 unitId = -1);
	RepresentationPage (const RepresentationPage& other) = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FNode::addRef (); }
	uint32 release () override { return FNode::release (); }

	/** Cells added or removed at the end; the first count cells then get
	 * layersPerCell layers when both are above 0. */
	void setCellCount (int32 count, int32 layersPerCell);
	/** A row of the page's name and its cells' views; null without cells. */
	UView* createView () override;
	RepresentationLayer* getLayerNode (int32 cell, int32 layer) const;

	RepresentationNode* addDefaultChild () override;
	int32 writeXml (FStream& stream, int32 depth) override;
	void readXmlAttributes (const char8** attributes) override;

	// ---- IPage ----
	int32 getUnitID () override { return unitId; }
	KpxPlugDevice::ILayer2* findUnresolvedLinkLayer () override;
	KpxPlugDevice::ILayer2* findLayerByAttribute (const char8* name, const char16* value) override;
	KpxPlugDevice::ILayer2* getLayer (int32 cell, int32 layer) override;

private:
	int32 unitId = -1;
};

//------------------------------------------------------------------------
class RepresentationCell : public RepresentationNode, public KpxPlugDevice::ICell
{
public:
	DECLARE_CMCLASS (RepresentationCell, RepresentationNode)

	explicit RepresentationCell (const char8* title = nullptr, int32 layers = 0);
	RepresentationCell (const RepresentationCell& other) = default;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FNode::addRef (); }
	uint32 release () override { return FNode::release (); }

	/** Layers added (the first a display, then switches) or removed at the end. */
	void setLayerCount (int32 count);
	/** The layers' panels in a multi-pane, or "Empty". */
	UView* createView () override;

	RepresentationNode* addDefaultChild () override;
	int32 writeXml (FStream& stream, int32 depth) override;

	// ---- ICell ----
	KpxPlugDevice::ILayer2* findUnresolvedLinkLayer () override;
	KpxPlugDevice::ILayer2* findLayerByAttribute (const char8* name, const char16* value) override;
};

//------------------------------------------------------------------------
class RepresentationDisplay : public CmObject, public KpxPlugDevice::IDisplay, public IXmlImportExport
{
public:
	DECLARE_CMCLASS (RepresentationDisplay, CmObject)

	explicit RepresentationDisplay (bool titleDisplay = true, int32 parameterId = -1);
	RepresentationDisplay (const RepresentationDisplay& other);
	~RepresentationDisplay () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Pads with empty names up to the index; false for a negative index or no text. */
	bool setName (const String& text, int32 index);
	void appendName (const String& text);
	void removeAllNames ();
	int32 countNames () const { return (int32)names.size (); }
	const String& nameAt (int32 index) const;
	bool isTitle () const { return titleDisplay; }
	int32 getParameterId () const { return parameterId; }

	// ---- IDisplay ----
	int32 getParameterTag () override { return parameterId + 4201; }
	int32 getName (int32 index, char16* buffer) override;
	int32 getBestName (char16* buffer, int32 maxLength) override;

	int32 writeXml (FStream& stream, int32 depth) override;
	void readXmlAttributes (const char8** attributes) override;

private:
	std::vector<CmString*> names; ///< owned
	int32 parameterId = -1;
	bool titleDisplay = true;
};

//------------------------------------------------------------------------
class RepresentationCurve : public CmObject, public IXmlImportExport
{
public:
	class Segment : public CmObject, public IXmlImportExport
	{
	public:
		int32 index = 0;
		double order = 1;
		double startX = 0, startY = 0, endX = 1, endY = 1;

		/** start.y + (end.y - start.y) * ((x - start.x) / (end.x - start.x)) ^ order. */
		double valueAt (double x) const;
		int32 writeXml (FStream& stream, int32 depth) override;
		void readXmlAttributes (const char8** attributes) override;
	};

	RepresentationCurve () = default;
	RepresentationCurve (const RepresentationCurve& other);
	~RepresentationCurve () override;
	RepresentationCurve& operator= (const RepresentationCurve&) = delete;

	/** The first segment covering x decides; 0 where none does. */
	double valueAt (double x) const;
	/** Appends a segment (owned) and answers it. */
	Segment* appendSegment ();
	/** The template's segments replace this curve's (copies, indices renumbered). */
	void copySegmentsFrom (const RepresentationCurve& other);
	int32 countSegments () const { return (int32)segments.size (); }
	Segment* segmentAt (int32 index) const { return segments[size_t (index)]; }
	const String& getLabel () const { return label; }
	bool isNamed () const { return named; }
	bool usesTemplate () const { return templated; }

	int32 writeXml (FStream& stream, int32 depth) override;
	void readXmlAttributes (const char8** attributes) override;

private:
	std::vector<Segment*> segments; ///< owned
	String label;
	bool named = false;
	bool templated = false;
};

//------------------------------------------------------------------------
class RepresentationLayer : public RepresentationNode, public KpxPlugDevice::ILayer2
{
public:
	DECLARE_CMCLASS (RepresentationLayer, RepresentationNode)

	enum Types : int32
	{
		kKnob = 0,
		kPressedKnob,
		kSwitchKnob,
		kSwitch,
		kLed,
		kLink,
		kDisplay,
		kFader,
		kTypeCount
	};
	/** "knob", "pressedKnob", ... "fader". */
	static const char8* typeName (int32 type);
	/** Exact names; anything else is a knob. */
	static int32 typeOfName (const char8* name);

	explicit RepresentationLayer (const char8* title = nullptr, int32 type = kKnob, int32 parameterId = -1);
	RepresentationLayer (const RepresentationLayer& other);
	~RepresentationLayer () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FNode::addRef (); }
	uint32 release () override { return FNode::release (); }

	/** Replaces the title (or value) display by one with copies of the texts. */
	RepresentationDisplay* createDisplay (bool title, const std::vector<String>& texts, int32 parameterId);
	/** Replaces the curve by an empty one. */
	RepresentationCurve* createCurve ();
	RepresentationDisplay* getTitleDisplayObject () const { return titleDisplay; }
	RepresentationDisplay* getValueDisplayObject () const { return valueDisplay; }
	RepresentationCurve* getCurve () const { return curve; }
	RepresentationPage* getLinkedPageObject () const { return linkedPage; }
	/** Links the page (counted), or none. */
	void linkPage (RepresentationPage* page);
	FAttributes& getAttributeSet () { return *attributes; }
	int32 getParameterId () const { return parameterId; }
	/** A text attribute, empty when absent or of another kind. */
	String getTextAttribute (const char8* name) const;
	/** A 120 x 100 panel: title, the control of the layer's type bound to
	 * its parameter (a link text for links), and the value. */
	UView* createView () override;

	int32 writeXml (FStream& stream, int32 depth) override;
	void readXmlAttributes (const char8** attributes) override;

	// ---- ILayer2 ----
	int32 getType () override { return type; }
	int32 getParameterTag () override { return parameterId < 0 ? -1 : parameterId + 4201; }
	KpxPlugDevice::IDisplay* getTitleDisplay () override { return titleDisplay; }
	KpxPlugDevice::IDisplay* getValueDisplay () override { return valueDisplay; }
	IAttributes2* getAttributes () override;
	int32 getCurveValues (float* values, int32 count) override;
	KpxPlugDevice::INode* getLinkedPage () override;
	bool hasCurve () override { return curve != nullptr; }
	void setType (int32 newType) override;
	void setParameterTag (int32 tag) override { parameterId = tag == -1 ? -1 : tag - 4201; }
	void setLinkedPage (FUnknown* page) override;
	void setTitleNames (const char16* text) override;
	void removeTitleDisplay () override;
	void removeValueDisplay () override;
	void copyFrom (FUnknown* layer) override;
	bool setAttribute (const char8* name, const FVariant& value) override;
	bool removeAttribute (const char8* name) override;
	void removeAllAttributes () override;

private:
	int32 type = kKnob;
	int32 parameterId = -1;
	FAttributes* attributes;
	RepresentationDisplay* titleDisplay = nullptr;
	RepresentationDisplay* valueDisplay = nullptr;
	RepresentationPage* linkedPage = nullptr; ///< counted; the root lets go of every link before its pages go
	RepresentationCurve* curve = nullptr;
};

/** The system identifier the written documents name for their type. */
constexpr const char8* kRepresentationDtdAddress = "https://velora-dozu.invalid/dtd/kpxremote11.dtd";

/*
 * Keeps a plug-in's remote-control layout as a tree of root, pages, cells and layers, and reads,
 * writes and generates it. Reading runs from loadFromFiles through loadFromStream into an XML
 * handler that opens one node per page, cell or layer element; resolveLinks then turns link names
 * into page pointers, which has to wait until the pages exist. Writing starts at saveToFile, and
 * each node writes itself and then its children one level deeper. The builders fill the tree from
 * the bound effect's parameters or units instead. Parameter numbers in documents are the effect's
 * tags less kReprTagBase. A node owns its children, while a link holds an extra reference to a
 * page, so links must be cut before the tree can go.
 */
#include "plugins/builtin/remoterepresentation.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxpluginfolders.h"
#include "plugins/hosting/kpxunitnode.h"
#include "plugins/sdk/kpxinterfaces.h"

#include "components/fcomponentregistry.h"
#include "components/fparslow2.h"
#include "core/fvariant.h"
#include "core/textcodec.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

// Defines a class's metaClass record with a factory, so each class named here needs a constructor
// that can be called without arguments. The factory casts to CmObject first to choose one base for
// the way to FUnknown, because the classes inherit interfaces as well.
#define VD_REPRESENTATION_CLASS(ClassName, parentRecord)                                                               \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<CmObject*> (new ClassName); }, nullptr, parentRecord, 0)
VD_REPRESENTATION_CLASS (RepresentationNode, &FNode::metaClass);
VD_REPRESENTATION_CLASS (RepresentationRootBase, &RepresentationNode::metaClass);
VD_REPRESENTATION_CLASS (RepresentationPage, &RepresentationNode::metaClass);
VD_REPRESENTATION_CLASS (RepresentationCell, &RepresentationNode::metaClass);
VD_REPRESENTATION_CLASS (RepresentationLayer, &RepresentationNode::metaClass);
VD_REPRESENTATION_CLASS (RepresentationDisplay, &CmObject::metaClass);
#undef VD_REPRESENTATION_CLASS

namespace {

// Distance between a parameter number in a document and the tag the effect uses: number 4 is
// looked up as tag 4205, and tag 4205 is listed as ID=4.
constexpr int32 kReprTagBase = 4201;

// Serves one interface for a queryInterface. The cast to Face stores the address of that very base
// inside the object, and the reference is taken on the caller's behalf. On false, obj is untouched
// and the caller goes on to its next interface.
template <class Face, class Object> bool reprAnswer (Object* object, const TUID iid, void** obj)
{
	if (FUID (iid) != Face::iid)
		return false;
	object->addRef ();
	*obj = static_cast<Face*> (object);
	return true;
}

/** The object behind an interface (the query's reference dropped again). */
template <class T> T* reprObjectOf (FUnknown* unknown)
{
	if (!unknown)
		return nullptr;
	void* face = nullptr;
	if (unknown->queryInterface (FObject::iid, &face) != kResultOk || !face)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	// The pointer returned is borrowed: after this release only the reference behind the caller's
	// interface pointer keeps the object alive. An object of another class comes back as null from
	// the cast.
	object->release ();
	return FCast<T> (object);
}

// The list alternates names and values and ends with a null name. An absent attribute gives null
// and one with a null value gives an empty text, so callers can tell "not there" from "empty".
const char8* reprAttribute (const char8** attributes, const char8* name)
{
	for (int32 i = 0; attributes && attributes[i]; i += 2)
		if (std::strcmp (attributes[i], name) == 0)
			return attributes[i + 1] ? attributes[i + 1] : "";
	return nullptr;
}

/** A decimal integer as "%d" reads it (blanks, a sign, digits); the
 * fallback without digits or beyond 32 bits. */
int32 reprParseInt (const char8* text, int32 fallback)
{
	if (!text)
		return fallback;
	while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
		text++;
	const bool negative = *text == '-';
	if (*text == '-' || *text == '+')
		text++;
	// A sign must be followed directly by a digit, so "- 5" gives the fallback. Text after the
	// digits is ignored: "12 dB" reads as 12.
	if (*text < '0' || *text > '9')
		return fallback;
	int64 value = 0;
	for (; *text >= '0' && *text <= '9'; text++)
	{
		value = value * 10 + (*text - '0');
		// Checked at each digit, so a long row of digits can't overflow the 64-bit value either.
		// The bound itself passes, because 2147483648 is still valid with a minus sign; the last
		// line turns it down when it is positive.
		if (value > int64 (0x80000000))
			return fallback;
	}
	value = negative ? -value : value;
	return value > 0x7FFFFFFF ? fallback : int32 (value);
}

// An absent, empty or unreadable attribute gives the fallback alike.
int32 reprIntAttribute (const char8** attributes, const char8* name, int32 fallback)
{
	return reprParseInt (reprAttribute (attributes, name), fallback);
}

// Appends to out and keeps what is there, so a line can be put together piece by piece. The buffer
// has the encoder's largest size for that many units and is cut to the bytes really written.
void reprUtf8 (std::string& out, const String& text)
{
	if (text.isEmpty ())
		return;
	const int32 count = text.length ();
	std::string bytes (size_t (maxEncodedSize (kTextEncodingUTF8, count)) + 1, '\0');
	const int32 written = encodeText (kTextEncodingUTF8, text.text16 (), count, bytes.data (), (int32)bytes.size (), '?');
	if (written > 0)
		out.append (bytes.data (), size_t (written));
}

// Appends the text with the three characters replaced that would break a double-quoted attribute
// value or element text. For A&B the run "A" goes out, then the entity; from becomes 2, and the
// "B" follows after the loop.
void reprEscaped (std::string& out, const std::string& text)
{
	// Runs without a character to escape are appended whole.
	size_t from = 0;
	for (size_t i = 0; i < text.size (); i++)
	{
		const char c = text[i];
		const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : nullptr;
		if (!entity)
			continue;
		out.append (text, from, i - from);
		out += entity;
		from = i + 1;
	}
	out.append (text, from, std::string::npos);
}

std::string reprEscapedText (const String& text)
{
	std::string utf8, out;
	reprUtf8 (utf8, text);
	reprEscaped (out, utf8);
	return out;
}

// A null text counts as empty.
std::string reprEscapedText8 (const char8* text)
{
	std::string out;
	reprEscaped (out, text ? text : "");
	return out;
}

// Writes one line with depth tabs in front and a single carriage return as its end. A negative
// depth counts as 0.
void reprLine (FStream& stream, int32 depth, const std::string& text)
{
	// One write per line from a buffer the thread keeps (the writers run on
	// the main thread, one line at a time).
	thread_local std::string line;
	line.assign ((size_t)std::max (depth, 0), '\t');
	line += text;
	line += '\r';
	stream.writeRaw (line.data (), (int64)line.size ());
}

// Six digits after the point, so a third is written as 0.333333 and reading it back gives that
// rounded value.
std::string reprFixed (double value)
{
	char text[64];
	std::snprintf (text, sizeof (text), "%f", value);
	return text;
}

// Keeps numeric attributes from being taken for text; callers treat them as having no text.
bool reprIsText (const FVariant& value)
{
	return value.kind () == FVariant::kString8 || value.kind () == FVariant::kString16;
}

/** A text value as 16-bit text. 8-bit text is UTF-8, the documents' own
 * encoding in which the reader keeps attribute texts, so that writing it
 * back gives the bytes read (bytes that are no UTF-8 count as 8-bit text of
 * the system's). */
String reprTextOf (const FVariant& value)
{
	String text;
	if (value.kind () == FVariant::kString8)
	{
		if (!text.assignUtf8 (value.string8 ? value.string8 : ""))
			text.assign (value.string8);
	}
	else
		text.fromVariant (value);
	return text;
}

// Copies at most 64 units and then the closing zero, so the buffer must have room for 65.
void reprCopyName (const String& name, char16* buffer)
{
	const int32 count = std::min (name.length (), 64);
	const char16* units = name.text16 ();
	for (int32 i = 0; i < count; i++)
		buffer[i] = units[i];
	buffer[count] = 0;
}

} // namespace

// The field is cleared first and takes at most 63 bytes, so its last byte stays zero and it can be
// read as a C string. A null text leaves the field empty.
void RepresentationIdentity::setField (char8 (&field)[64], const char8* text)
{
	std::memset (field, 0, sizeof (field));
	if (text)
		std::strncpy (field, text, sizeof (field) - 1);
}

//------------------------------------------------------------------------
// RepresentationNode
//------------------------------------------------------------------------

RepresentationNode::RepresentationNode (const char8* text) : title (text ? text : "")
{
}

RepresentationNode::RepresentationNode (const RepresentationNode& other)
: FNode (other), INode2 (), IXmlImportExport (), title (other.title)
{
}

tresult RepresentationNode::queryInterface (const TUID iid, void** obj)
{
	if (reprAnswer<KpxPlugDevice::INode2> (this, iid, obj))
		return kResultOk;
	// INode is reached through INode2, whose base it is. The pointer handed out is therefore that
	// of the same subobject that answers for INode2.
	if (FUID (iid) == KpxPlugDevice::INode::iid)
	{
		addRef ();
		*obj = static_cast<KpxPlugDevice::INode*> (static_cast<KpxPlugDevice::INode2*> (this));
		return kResultOk;
	}
	return FNode::queryInterface (iid, obj);
}

// Passes the question up the tree. RepresentationRoot answers it from its effect; a node with no
// such root above it ends at null.
UValue* RepresentationNode::getParameterValue (int32 parameterId)
{
	auto* parent = FCast<RepresentationNode> (getParent ());
	return parent ? parent->getParameterValue (parameterId) : nullptr;
}

// Climbs as getParameterValue does. Without a parent the answer is false and out stays as it was.
bool RepresentationNode::getParameterTitle (int32 parameterId, String& out)
{
	auto* parent = FCast<RepresentationNode> (getParent ());
	return parent && parent->getParameterTitle (parameterId, out);
}

// A child of another class shows as null at its index, so the indexes stay those of FNode.
FNode* RepresentationNode::getChild (int32 index) const
{
	FNode* child = FNode::getChild (index);
	return FCast<RepresentationNode> (child) ? child : nullptr;
}

RepresentationNode* RepresentationNode::getChildNode (int32 index)
{
	return FCast<RepresentationNode> (FNode::getChild (index));
}

KpxPlugDevice::INode* RepresentationNode::getChild (int32 index)
{
	RepresentationNode* child = getChildNode (index);
	return child ? static_cast<KpxPlugDevice::INode2*> (child) : nullptr;
}

// The kind of child is chosen by the override of addDefaultChild: a page under the root, a cell
// under a page, a layer under a cell. The pointer is borrowed, as no reference is added for the
// caller.
KpxPlugDevice::INode2* RepresentationNode::addChild ()
{
	RepresentationNode* child = addDefaultChild ();
	return child ? static_cast<KpxPlugDevice::INode2*> (child) : nullptr;
}

// Null is refused and leaves the title as it is.
bool RepresentationNode::setName (const char16* text)
{
	if (!text)
		return false;
	setTitle (String (text));
	return true;
}

// Keeps the name in two forms: decoded as the title, and as the raw UTF-8 bytes in the FNode name.
// findPageByName compares the raw form and a page's writeXml writes it. Null empties both.
void RepresentationNode::setBothNames (const char8* text)
{
	String decoded;
	decoded.assignUtf8 (text ? text : "");
	title = decoded;
	FNode::setName (text ? text : "");
}

// An absent name leaves the present names alone; an empty one clears them.
void RepresentationNode::readXmlAttributes (const char8** attributes)
{
	if (const char8* name = reprAttribute (attributes, "name"))
		setBothNames (name);
}

//------------------------------------------------------------------------
// RepresentationRootBase
//------------------------------------------------------------------------

RepresentationRootBase::RepresentationRootBase (const RepresentationIdentity* given, int32 cells)
: cellsPerPage (cells < 1 ? 1 : cells)
{
	if (given)
		identity = *given;
}

RepresentationRootBase::RepresentationRootBase (const RepresentationRootBase& other)
: RepresentationNode (other), IRepresentation2 (), identity (other.identity), pluginTag (other.pluginTag),
  cellsPerPage (other.cellsPerPage),
  layersPerCell (other.layersPerCell)
{
}

RepresentationRootBase::~RepresentationRootBase ()
{
	unlinkAll ();
}

// Links are counted references to pages. If a layer of page A links to B and one of B links to A,
// each page would keep the other alive after the root let go of both, so every link in the tree is
// cut first. The walk keeps its own stack of open nodes and goes through FNode's child access,
// which also reaches children of other classes.
void RepresentationRootBase::unlinkAll ()
{
	std::vector<FNode*> open {this};
	while (!open.empty ())
	{
		FNode* node = open.back ();
		open.pop_back ();
		if (auto* layer = FCast<RepresentationLayer> (node))
			layer->linkPage (nullptr);
		for (int32 i = 0; i < node->FNode::countChildren (); i++)
			open.push_back (node->FNode::getChild (i));
	}
}

tresult RepresentationRootBase::queryInterface (const TUID iid, void** obj)
{
	if (reprAnswer<KpxPlugDevice::IRepresentation2> (this, iid, obj))
		return kResultOk;
	if (FUID (iid) == KpxPlugDevice::IRepresentation::iid)
	{
		addRef ();
		*obj = static_cast<KpxPlugDevice::IRepresentation*> (static_cast<KpxPlugDevice::IRepresentation2*> (this));
		return kResultOk;
	}
	return RepresentationNode::queryInterface (iid, obj);
}

// A negative index and a child that is no page both give null.
RepresentationPage* RepresentationRootBase::getPageNode (int32 index) const
{
	return index < 0 ? nullptr : FCast<RepresentationPage> (FNode::getChild (index));
}

KpxPlugDevice::IPage* RepresentationRootBase::getPage (int32 index)
{
	RepresentationPage* page = getPageNode (index);
	return page ? static_cast<KpxPlugDevice::IPage*> (page) : nullptr;
}

// The first match wins. A page read without a unitID has -1, so asking for -1 can find such a
// page.
KpxPlugDevice::IPage* RepresentationRootBase::getPageByUnitID (int32 unitId)
{
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (RepresentationPage* page = getPageNode (i); page && page->getUnitID () == unitId)
			return page;
	return nullptr;
}

// The count is held at 1 or more because buildFromParameters divides by it and addUnitPages steps
// by it. Pages that exist follow at once: fewer cells drop the last ones with their layers, and
// the 0 leaves the layers of the remaining cells alone.
void RepresentationRootBase::setCellCount (int32 count)
{
	cellsPerPage = count < 1 ? 1 : count;
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (RepresentationPage* page = getPageNode (i))
			page->setCellCount (cellsPerPage, 0);
}

// Sets the count for pages made later and brings each cell of the present pages to it. The minimum
// is 1.
void RepresentationRootBase::setLayerCount (int32 count)
{
	layersPerCell = count < 1 ? 1 : count;
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (RepresentationPage* page = getPageNode (i))
			for (int32 j = 0; j < page->FNode::countChildren (); j++)
				if (auto* cell = FCast<RepresentationCell> (page->FNode::getChild (j)))
					cell->setLayerCount (layersPerCell);
}

// The new page gets the root's present cell and layer counts.
RepresentationNode* RepresentationRootBase::addDefaultChild ()
{
	auto* page = new RepresentationPage ("Page X", cellsPerPage, layersPerCell);
	FNode::addChild (page);
	return page;
}

// Attributes the element lacks leave their fields as they were. The name goes into the node's
// title and name but not into identity.name, which therefore stays as given for matching, for the
// file path and for writing.
void RepresentationRootBase::readXmlAttributes (const char8** attributes)
{
	RepresentationNode::readXmlAttributes (attributes);
	if (const char8* vendor = reprAttribute (attributes, "vendor"))
		RepresentationIdentity::setField (identity.vendor, vendor);
	if (const char8* version = reprAttribute (attributes, "version"))
		RepresentationIdentity::setField (identity.version, version);
	if (const char8* host = reprAttribute (attributes, "host"))
		RepresentationIdentity::setField (identity.host, host);
}

bool RepresentationRootBase::matchesIdentity (const char8** attributes) const
{
	// Compared are only the fields this root has; an absent attribute never
	// rejects. The stored fields are cut at 63 bytes, so a longer attribute
	// compares by the same cut.
	auto differs = [] (const char8* field, const char8* value) {
		return std::strncmp (field, value, 63) != 0 || (std::strlen (value) > 63 && std::strlen (field) < 63);
	};
	// An absent name passes, but a name that is present must match, even when it is empty. The
	// other fields below are more lenient: an empty value there passes too.
	if (identity.name[0])
		if (const char8* name = reprAttribute (attributes, "name"); name && differs (identity.name, name))
			return false;
	const std::pair<const char8*, const char8*> fields[] = {
	    {identity.vendor, "vendor"}, {identity.version, "version"}, {identity.host, "host"}};
	for (const auto& field : fields)
		if (field.first[0])
			if (const char8* value = reprAttribute (attributes, field.second);
			    value && *value && differs (field.first, value))
				return false;
	return true;
}

// Compares the raw UTF-8 names byte for byte. Of pages with equal names the first is found; a null
// name finds none.
RepresentationPage* RepresentationRootBase::findPageByName (const char8* name) const
{
	for (int32 i = 0; name && i < FNode::countChildren (); i++)
		if (RepresentationPage* page = getPageNode (i); page && std::strcmp (page->FNode::getName (), name) == 0)
			return page;
	return nullptr;
}

void RepresentationRootBase::resolveLinks ()
{
	for (int32 i = 0; i < FNode::countChildren (); i++)
	{
		RepresentationPage* page = getPageNode (i);
		if (!page)
			continue;
		// Ends because each turn removes the "linkedTo" text that makes a layer count as
		// unresolved; without that the same layer would be found for ever.
		while (auto* face = page->findUnresolvedLinkLayer ())
		{
			// The cast back holds because the search hands out RepresentationLayer objects only.
			auto* layer = static_cast<RepresentationLayer*> (face);
			// Page names are kept as UTF-8 (as read).
			std::string target;
			reprUtf8 (target, layer->getTextAttribute ("linkedTo"));
			RepresentationPage* linked = findPageByName (target.c_str ());
			// A name that no page has leaves the layer without a link. So does the layer's own
			// page, since a page holding a reference to itself would never be freed while the link
			// stands.
			layer->linkPage (linked != page ? linked : nullptr);
			layer->removeAttribute ("linkedTo");
		}
	}
}

//------------------------------------------------------------------------
// The plug-in record
//------------------------------------------------------------------------

namespace {

/** At most the bytes of the limit, cut back to the start of a UTF-8
 * character. */
std::string reprBoundedText (const char8* text, size_t limit)
{
	std::string out (text ? text : "");
	if (out.size () <= limit)
		return out;
	// out[end] is the first byte to be cut. While it is a UTF-8 continuation byte the cut moves
	// back, so a two-byte character lying across the limit goes as a whole, not in half.
	size_t end = limit;
	while (end > 0 && (static_cast<unsigned char> (out[end]) & 0xC0) == 0x80)
		end--;
	out.resize (end);
	return out;
}

} // namespace

// The record is reset first, so nothing of an earlier one remains. A class ID counts only with
// exactly 32 hexadecimal digits; otherwise the name and vendor are kept and hasClassId stays
// false.
void PluginTag::readXmlAttributes (const char8** attributes)
{
	*this = PluginTag ();
	name = reprBoundedText (reprAttribute (attributes, "name"), kMaxText);
	vendor = reprBoundedText (reprAttribute (attributes, "vendor"), kMaxText);
	const char8* id = reprAttribute (attributes, "classID");
	if (!id || std::strlen (id) != 32)
		return;
	for (const char8* c = id; *c; c++)
		if (!std::isxdigit (static_cast<unsigned char> (*c)))
			return;
	hasClassId = classId.fromString (id);
}

// The classID attribute is left out when the record has none. Its digits are written in upper
// case.
void PluginTag::writeXml (FStream& stream, int32 depth) const
{
	if (isEmpty ())
		return;
	std::string line = "<plugin";
	if (hasClassId)
	{
		char idText[FUID::kStringSize] {};
		classId.toString (idText);
		for (char* c = idText; *c; c++)
			*c = (char)std::toupper ((unsigned char)*c);
		line += std::string (" classID=\"") + idText + "\"";
	}
	line += " name=\"";
	reprEscaped (line, name);
	line += "\" vendor=\"";
	reprEscaped (line, vendor);
	line += "\"/>";
	reprLine (stream, depth, line);
}

//------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------

namespace {

// Turns the parser's callbacks into nodes below the root. "current" is the node whose element is
// open, and "depth" counts the open elements inside it that made no node. Together they tell an
// end tag whether to close just itself or the node.
class ReedwickParser : public XmlHandler
{
public:
	explicit ReedwickParser (RepresentationRootBase* root) : root (root) {}
	// Each curve that uses a template copied its segments, so the templates can go with the
	// reader.
	~ReedwickParser () override
	{
		for (RepresentationCurve* curve : templates)
			curve->release ();
	}

	void startElement (INewParslow* parser, const char* name, const char** attributes) override;
	void endElement (INewParslow* parser, const char* name) override;
	void characterData (INewParslow* parser, const char* text, int32 length) override;

private:
	enum TextMode
	{
		kNoText,
		kDateText,
		kOriginatorText,
		kCommentText,
		kNameText
	};

	// Not counted: the root must outlive the reader.
	RepresentationRootBase* root;
	// Null until a representation element opens, the root or a node below it from then on. While
	// it is null no depth is counted and no node is made.
	RepresentationNode* current = nullptr;
	// The display opened last, which takes the names that follow. Its layer owns it.
	RepresentationDisplay* display = nullptr;
	// The curve or curve template opened last, which takes the segments that follow. Its layer or
	// the templates list owns it.
	RepresentationCurve* curve = nullptr;
	int32 depth = 0;
	// Set inside a representation whose identity does not match; its pages, displays, names and
	// curves are passed over.
	bool skipping = false;
	TextMode textMode = kNoText;
	std::string date, originator, comment;
	std::string nameText; ///< the text of the open "name" element, all its pieces
	bool inName = false;
	// Makes the first plug-in record of a document the one that counts.
	bool pluginSeen = false;
	std::vector<RepresentationCurve*> templates; ///< owned
};

/** The elements the reader knows, found by name once per element. */
enum class ReprElement
{
	// Unknown elements, and null or empty names. They still count as a level inside the open node.
	kOther,
	kRoot,
	kPlugin,
	kDate,
	kOriginator,
	kComment,
	kCurveTemplate,
	kRepresentation,
	kPage,
	kCell,
	kLayer,
	kTitleDisplay,
	kValueDisplay,
	kName,
	kCurve,
	kSegmentList,
	kSegment,
};

// Names must match exactly, including their case. Comparing the first letter spares most of the
// full comparisons.
ReprElement reprElementOf (const char* name)
{
	struct Known
	{
		const char* name;
		ReprElement element;
	};
	// By the first letter, then the whole name.
	static constexpr Known kKnown[] = {
	    {"cell", ReprElement::kCell},
	    {"curve", ReprElement::kCurve},
	    {"curveTemplate", ReprElement::kCurveTemplate},
	    {"comment", ReprElement::kComment},
	    {"date", ReprElement::kDate},
	    {"kpxXML", ReprElement::kRoot},
	    {"layer", ReprElement::kLayer},
	    {"name", ReprElement::kName},
	    {"originator", ReprElement::kOriginator},
	    {"page", ReprElement::kPage},
	    {"plugin", ReprElement::kPlugin},
	    {"representation", ReprElement::kRepresentation},
	    {"segment", ReprElement::kSegment},
	    {"segmentList", ReprElement::kSegmentList},
	    {"titleDisplay", ReprElement::kTitleDisplay},
	    {"valueDisplay", ReprElement::kValueDisplay},
	};
	if (!name || !*name)
		return ReprElement::kOther;
	for (const Known& known : kKnown)
		if (known.name[0] == name[0] && std::strcmp (known.name, name) == 0)
			return known.element;
	return ReprElement::kOther;
}

void ReedwickParser::startElement (INewParslow* parser, const char* name, const char** attributes)
{
	const ReprElement element = reprElementOf (name);
	// Every element that opens no node of its own is a level of the node
	// it stands in, so its end closes only itself (an element the reader
	// does not know, inside a layer, ended the layer before).
	if (current && element != ReprElement::kPage && element != ReprElement::kCell &&
	    element != ReprElement::kLayer && element != ReprElement::kRepresentation)
		depth++;
	// These elements are handled even while a representation is skipped. The others wait for the
	// check after this switch.
	switch (element)
	{
		case ReprElement::kRoot: return;
		case ReprElement::kPlugin:
			// The record is kept with the root (the first of a document).
			if (!pluginSeen)
			{
				PluginTag tag;
				tag.readXmlAttributes (attributes);
				root->setPluginTag (tag);
				pluginSeen = true;
			}
			return;
		case ReprElement::kDate: textMode = kDateText; return;
		case ReprElement::kOriginator: textMode = kOriginatorText; return;
		case ReprElement::kComment: textMode = kCommentText; return;
		case ReprElement::kCurveTemplate:
		{
			auto* made = new RepresentationCurve;
			templates.push_back (made);
			// Segments that follow now go into the template until another curve opens.
			curve = made;
			made->readXmlAttributes (attributes);
			return;
		}
		case ReprElement::kRepresentation:
			if (root->matchesIdentity (attributes))
				root->readXmlAttributes (attributes);
			else
				skipping = true;
			// Set for a skipped representation too, so the levels are still counted inside it. Its
			// page, cell and layer elements make no nodes, and their end tags leave current at the
			// root.
			current = root;
			return;
		default: break;
	}
	if (skipping)
		return;
	switch (element)
	{
		case ReprElement::kPage:
		case ReprElement::kCell:
		case ReprElement::kLayer:
		{
			if (!current)
				return;
			RepresentationNode* made = element == ReprElement::kPage ? static_cast<RepresentationNode*> (new RepresentationPage)
			                           : element == ReprElement::kCell
			                               ? static_cast<RepresentationNode*> (new RepresentationCell)
			                               : static_cast<RepresentationNode*> (new RepresentationLayer);
			// The node is hung under whatever is open, without checking that a cell lies in a
			// page. The tree owns it from here on, so current can be a plain pointer.
			current->FNode::addChild (made);
			made->readXmlAttributes (attributes);
			current = made;
			return;
		}
		case ReprElement::kTitleDisplay:
		case ReprElement::kValueDisplay:
			if (auto* owner = FCast<RepresentationLayer> (current))
			{
				// A second display of the same kind in one layer replaces the first.
				display = owner->createDisplay (element == ReprElement::kTitleDisplay, {}, -1);
				display->readXmlAttributes (attributes);
			}
			break;
		case ReprElement::kName:
			textMode = kNameText;
			inName = true;
			nameText.clear ();
			break;
		case ReprElement::kCurve:
			if (auto* owner = FCast<RepresentationLayer> (current))
			{
				curve = owner->createCurve ();
				curve->readXmlAttributes (attributes);
				// The template must stand before the curve in the document, and the first with the
				// same label counts. The segments are copied, not shared; with no match the curve
				// has none of its own yet.
				if (curve->usesTemplate ())
					for (RepresentationCurve* known : templates)
						if (known->getLabel () == curve->getLabel ())
						{
							curve->copySegmentsFrom (*known);
							break;
						}
			}
			break;
		case ReprElement::kSegmentList: break;
		case ReprElement::kSegment:
			// A segment outside any curve is ignored.
			if (curve)
			{
				RepresentationCurve::Segment* segment = curve->appendSegment ();
				segment->startX = segment->startY = segment->endX = segment->endY = 0;
				segment->readXmlAttributes (attributes);
			}
			break;
		default: break;
	}
}

void ReedwickParser::endElement (INewParslow* parser, const char* name)
{
	const ReprElement element = reprElementOf (name);
	if (element == ReprElement::kName && inName)
	{
		// The whole text: the reader hands text around an entity in pieces.
		inName = false;
		// Empty text is dropped, and so is text that begins with a line break, such as the layout
		// of an element without a name in it.
		if (display && !nameText.empty () && nameText[0] != '\n')
		{
			String decoded;
			decoded.assignUtf8 (nameText.c_str ());
			display->appendName (decoded);
		}
	}
	if (element == ReprElement::kRepresentation)
		skipping = false;
	if (!current)
		return;
	// For a layer holding a display with a name, depth goes to 1 and 2 and back to 0 at their
	// ends. The layer's own end then finds 0 and moves current up to the cell. At the root there
	// is no parent, and current stays there.
	if (depth > 0)
		depth--;
	else
	{
		auto* parent = FCast<RepresentationNode> (current->getParent ());
		current = parent ? parent : root;
	}
}

void ReedwickParser::characterData (INewParslow* parser, const char* text, int32 length)
{
	const std::string piece (text, size_t (std::max (length, 0)));
	switch (textMode)
	{
		case kDateText:
			if (piece.size () >= 6)
				date = piece;
			break;
		case kOriginatorText: originator = piece; break;
		case kCommentText: comment = piece; break;
		default: break;
	}
	// A name gathers its pieces until its end tag. The other texts take one piece and end the
	// mode, so the blanks between later elements do not overwrite them.
	if (inName)
		nameText += piece;
	else
		textMode = kNoText;
}

} // namespace

// Adds what it reads to the pages already there and does not clear them first. The answer is 1
// without a stream and otherwise 0, which says that the stream was parsed and not that a
// representation matched.
int32 RepresentationRootBase::loadFromStream (FStream* stream)
{
	if (!stream)
		return 1;
	auto handler = IPtr<ReedwickParser>::adopt (new ReedwickParser (this));
	auto parser = IPtr<FParslow2>::adopt (new FParslow2 (handler.get (), "UTF-8"));
	parser->parse (stream);
	// Must follow the whole parse, because a layer may link to a page further down in the
	// document.
	resolveLinks ();
	return 0;
}

//------------------------------------------------------------------------
// RepresentationRoot
//------------------------------------------------------------------------

RepresentationRoot::RepresentationRoot (const RepresentationIdentity& given, KpxCtrlInternalEffect* bound,
                                        int32 cells)
: RepresentationRootBase (&given, cells), effect (bound)
{
	// The root holds its own reference to the effect; releaseEffect gives it back.
	if (effect)
		effect->addRef ();
}

RepresentationRoot::~RepresentationRoot ()
{
	releaseEffect ();
}

void RepresentationRoot::releaseEffect ()
{
	// The pointer is cleared before the release runs, so a second call finds nothing to release.
	if (effect)
		std::exchange (effect, nullptr)->release ();
}

// Ends the climb through the parents. The number from the document becomes the effect's tag;
// without an effect the answer is null.
UValue* RepresentationRoot::getParameterValue (int32 parameterId)
{
	return effect ? effect->getParameterValue (parameterId + kReprTagBase) : nullptr;
}

bool RepresentationRoot::getParameterTitle (int32 parameterId, String& out)
{
	// Only a KpxParamValue can give a title here. For anything else the answer is false and out is
	// left alone.
	auto* value = FCast<KpxParamValue> (getParameterValue (parameterId));
	if (!value)
		return false;
	out = value->getTitle ();
	return true;
}

// Answers 1, with nothing written yet, when no plug-in record can be given: an effect without a
// class ID, or a class the registry does not know and no stored record for it. A root without an
// effect can still be written from the record it read.
int32 RepresentationRoot::writeXml (FStream& stream, int32 depth)
{
	FUID classId;
	const bool bound = effect && effect->getClassId (classId);
	if (effect && !bound)
		return 1;
	PluginTag tag;
	FComponentDescription* description =
	    bound ? FComponentRegistry::instance ()->findById (classId.toTUID ()) : nullptr;
	// The registry's name and vendor go before those of the stored record, which may come from an
	// older document.
	if (description)
	{
		tag.classId = classId;
		tag.hasClassId = true;
		reprUtf8 (tag.name, String (description->getName ()));
		reprUtf8 (tag.vendor, String (description->getVendor () ? description->getVendor () : u""));
	}
	else if (pluginTag.hasClassId && (!bound || pluginTag.classId == classId))
		tag = pluginTag; // the record read, for a class the registry does not know
	else
		return 1;
	reprLine (stream, 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
	reprLine (stream, 0, std::string ("<!DOCTYPE kpxXML PUBLIC \"-//Korvathen//DTD KPX Remote 1.1//EN\" \"") +
	                         kRepresentationDtdAddress + "\">");
	reprLine (stream, 0, "");
	reprLine (stream, 0, "<kpxXML version=\"1.0\">");
	tag.writeXml (stream, 1);
	reprLine (stream, 0, "");
	reprLine (stream, 1, "<!-- Editor Info (the creator of this xml file) -->");
	reprLine (stream, 1, "<originator>Korvathen Velora Dozu</originator>");
	const std::time_t now = std::time (nullptr);
	std::tm local {};
	localtime_r (&now, &local);
	char dateText[32];
	// tm_year counts from 1900 and tm_mon from 0, hence the additions. The date is the local one,
	// with month and day padded to two digits.
	std::snprintf (dateText, sizeof (dateText), "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
	reprLine (stream, 1, std::string ("<date>") + dateText + "</date>");
	reprLine (stream, 1, "<comment>automatically created from factory parameter structure...</comment>");
	if (auto* unit = effect ? FCast<KpxUnitNode> (effect->FNode::getChild (0)) : nullptr)
	{
		reprLine (stream, 0, "");
		reprLine (stream, 1, "<!-- Parameters ID List -->");
		// The list ends at the first index without a value. It is written as XML comments, so
		// reading the document back ignores it.
		for (int32 i = 0;; i++)
		{
			KpxParamValue* value = effect->getParameterByFlatIndex (i);
			if (!value)
				break;
			String entry;
			entry.format ("-> %s (%d)", value->getTitle ().text8 (), i + 1);
			// The ID is the number a layer's parameterID uses, while the number in brackets is the
			// position counted from 1.
			std::string line = "<!-- ID=" + std::to_string (value->getParameterTag () - kReprTagBase) + " \t";
			reprUtf8 (line, entry);
			if (value->controlKind () == 0)
				line += " (Switch)";
			line += " -->";
			reprLine (stream, 1, line);
		}
		(void)unit;
	}
	reprLine (stream, 0, "");
	reprLine (stream, 1, "<!-- ===================================== -->");
	writeRepresentation (stream, 1);
	reprLine (stream, 0, "</kpxXML>");
	return 0;
}

// Writes the identity the root was given, then the pages; children that are no pages are left out.
// The host appears only when there is one.
void RepresentationRootBase::writeRepresentation (FStream& stream, int32 depth)
{
	std::string open = "<representation name=\"" + reprEscapedText8 (identity.name) + "\" vendor=\"" +
	                   reprEscapedText8 (identity.vendor) + "\" version=\"" + reprEscapedText8 (identity.version) + "\"";
	if (identity.host[0])
		open += " host=\"" + reprEscapedText8 (identity.host) + "\"";
	reprLine (stream, depth, open + ">");
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (RepresentationPage* page = getPageNode (i))
			page->writeXml (stream, depth + 1);
	reprLine (stream, depth, "</representation>");
}

// Joins the folder, the plug-in's vendor and name, and the representation's name with ".xml". On
// false, which needs only one of effect, class ID or name to be missing, path is untouched.
bool RepresentationRoot::buildFilePath (const std::string& folder, std::string& path) const
{
	FUID classId;
	if (!effect || !effect->getClassId (classId) || !identity.name[0])
		return false;
	path = folder;
	KpxFolders::appendVendorAndName (path, classId);
	path += "/";
	path += KpxFolders::pathOfText (String (identity.name)); // the 8-bit name as the path's UTF-8
	path += ".xml";
	return true;
}

// An effect passed in takes the place of the bound one for this call and is released at the end,
// so the root has no effect afterwards. Without one the bound effect is used and kept. The answer
// is 0 once a file was read, else 1.
int32 RepresentationRoot::loadFromFiles (KpxCtrlInternalEffect* given, bool searchAll)
{
	if (given)
	{
		releaseEffect ();
		effect = given;
		effect->addRef ();
	}
	int32 result = 1;
	FUID classId;
	if (effect && effect->getClassId (classId))
	{
		std::vector<std::string> folders;
		KpxFolders::collectXmlFolders (folders, classId);
		// Without searchAll the search starts at the second folder and leaves out the first, which
		// is where saveToFile writes. The first file that opens and is read ends it.
		for (size_t i = searchAll ? 0 : 1; i < folders.size () && result != 0; i++)
		{
			std::string path;
			// The conditions of buildFilePath do not depend on the folder, so a failure here would
			// repeat for each of the others.
			if (!buildFilePath (folders[i], path))
				break;
			FNFileSystem& files = FNFileSystem::instance ();
			const FNPath file (KpxFolders::textOfPath (path).text16 (), FPath::kFile);
			if (FStream* in = files.openStream (file, kStreamRead, nullptr))
			{
				result = loadFromStream (in);
				files.closeStream (in);
			}
		}
	}
	if (given)
		releaseEffect ();
	return result;
}

int32 RepresentationRoot::saveToFile ()
{
	FUID classId;
	if (!effect || !effect->getClassId (classId))
		return 1;
	std::vector<std::string> folders;
	KpxFolders::collectXmlFolders (folders, classId);
	std::string path;
	if (folders.empty () || !buildFilePath (folders[0], path))
		return 1;
	std::error_code error;
	// The error code form reports trouble with the file system without throwing. A folder that
	// could not be made shows when the file is created.
	std::filesystem::create_directories (std::filesystem::path (path).parent_path (), error);
	FNFileSystem& files = FNFileSystem::instance ();
	const FNPath file (KpxFolders::textOfPath (path).text16 (), FPath::kFile);
	FStream* out = files.createStream (file, kStreamWrite, nullptr);
	if (!out)
		return 1;
	const int32 result = writeXml (*out, 0);
	// The stream is closed whether or not writing succeeded, and the result of writeXml is passed
	// on.
	files.closeStream (out);
	return result;
}

//------------------------------------------------------------------------
// Builders
//------------------------------------------------------------------------

bool RepresentationRoot::copyLayersFrom (RepresentationRootBase* other)
{
	if (!other)
		return false;
	// Pages, cells and layers are paired by their index. The inner loops run over this root's own
	// cells and layers, so where the other root has more of them, the surplus is not copied.
	for (int32 i = 0; i < other->FNode::countChildren (); i++)
	{
		RepresentationPage* theirs = other->getPageNode (i);
		RepresentationPage* mine = getPageNode (i);
		if (theirs && !mine)
		{
			addDefaultChild ();
			continue;
		}
		if (!theirs || !mine)
			continue;
		for (int32 j = 0; j < mine->FNode::countChildren (); j++)
		{
			auto* theirCell = FCast<RepresentationCell> (theirs->FNode::getChild (j));
			auto* myCell = FCast<RepresentationCell> (mine->FNode::getChild (j));
			if (theirCell && !myCell)
			{
				mine->addDefaultChild ();
				continue;
			}
			if (!theirCell || !myCell)
				continue;
			for (int32 k = 0; k < myCell->FNode::countChildren (); k++)
			{
				auto* theirLayer = FCast<RepresentationLayer> (theirCell->FNode::getChild (k));
				auto* myLayer = FCast<RepresentationLayer> (myCell->FNode::getChild (k));
				if (theirLayer && !myLayer)
					myCell->addDefaultChild ();
				else if (theirLayer && myLayer)
					myLayer->copyFrom (static_cast<KpxPlugDevice::ILayer2*> (theirLayer));
			}
		}
	}
	return true;
}

// Fills the existing tree and adds pages as needed. "placed" counts the cells used and gives the
// position: with 8 cells to a page, the value 10 means page 1, cell 2, both counted from 0.
// Parameters that cannot be automated take no cell.
bool RepresentationRoot::buildFromParameters ()
{
	if (!effect)
		return false;
	const int32 count = effect->countParameterValues ();
	const int32 cells = cellsPerPage, layers = layersPerCell;
	int32 placed = 0;
	for (int32 index = 0; index < count; index++)
	{
		KpxParamValue* value = effect->getParameterValueAt (index);
		if (!value || !value->isAutomatable ())
			continue;
		const int32 pageIndex = placed / cells, cellIndex = placed % cells;
		if (!getPageNode (pageIndex))
		{
			// No page is added beyond the tenth; parameters that would need one are left out.
			if (pageIndex >= 10)
				break;
			addDefaultChild ();
		}
		RepresentationPage* page = getPageNode (pageIndex);
		auto* cell = page ? FCast<RepresentationCell> (page->FNode::getChild (cellIndex)) : nullptr;
		auto* layer = cell ? FCast<RepresentationLayer> (cell->FNode::getChild (0)) : nullptr;
		if (cell && !layer)
			layer = FCast<RepresentationLayer> (cell->addDefaultChild ());
		// A place that can hold no layer is counted as used, so the parameter is passed over and
		// the next one tries the next cell.
		if (!layer)
		{
			placed++;
			continue;
		}
		// This takes the effect's full tag, unlike the layer constructor used in addUnitPages,
		// which is given the tag less kReprTagBase.
		layer->setParameterTag (value->getParameterTag ());
		layer->setTitleNames (value->getTitle ().text16 ());
		if (value->controlKind () != 0)
		{
			layer->setType (RepresentationLayer::kLed);
			layer->getAttributeSet ().setText8 ("ledStyle", "wrapLeft");
		}
		else
		{
			layer->setType (RepresentationLayer::kSwitchKnob);
			// With room for two layers, a two-state parameter gets a switch on top of its switch
			// knob, both on the same parameter. The title goes from the second, as the first
			// already shows it.
			if (layers >= 2)
			{
				auto* second = FCast<RepresentationLayer> (cell->FNode::getChild (1));
				if (!second)
					second = FCast<RepresentationLayer> (cell->addDefaultChild ());
				if (second)
				{
					second->setParameterTag (value->getParameterTag ());
					second->setType (RepresentationLayer::kSwitch);
					second->removeTitleDisplay ();
					second->getAttributeSet ().setText8 ("switchStyle", "pushIncLooped");
				}
			}
		}
		placed++;
	}
	return true;
}

int32 RepresentationRoot::buildFromUnits ()
{
	if (!effect)
		return 1;
	// Links go before the pages do, or a linked page would be kept alive by the layer pointing at
	// it.
	unlinkAll ();
	FNode::removeAllChildren ();
	if (auto* unit = FCast<KpxUnitNode> (effect->FNode::getChild (0)))
		addUnitPages (unit);
	return 0;
}

// Makes the unit's own pages first and then those of its child units, so the page order follows
// the unit tree from the top down.
void RepresentationRoot::addUnitPages (KpxUnitNode* unit)
{
	if (!unit || !effect)
		return;
	const int32 count = unit->countParameters ();
	int32 index = 0;
	// -1 stands for "no parameter left", which makes the cells after the last one empty.
	auto tagAt = [&] (int32 i) { return i < count ? unit->getParameterTag (i) : -1; };
	// A bypass or program-change parameter is not shown: the next one takes its cell.
	auto shown = [&] (int32 tag) {
		// A tag without a KpxParamValue counts as shown; it keeps its cell, but no layer is made
		// for it.
		auto* value = FCast<KpxParamValue> (effect->getParameterValue (tag));
		return !value || (value->getParameterFlags () & (Kpx::ParameterInfo::kIsBypass | Kpx::ParameterInfo::kIsProgramChange)) == 0;
	};
	// One page per started group of cells: 10 parameters with 8 cells give two passes, and the
	// second page ends in empty cells.
	for (int32 remaining = count; remaining > 0; remaining -= cellsPerPage)
	{
		// The unit's user-visible name (its node name is its unit ID).
		auto* page = new RepresentationPage;
		page->setTitle (unit->getDisplayName ());
		bool used = false;
		for (int32 c = 0; c < cellsPerPage; c++)
		{
			int32 tag = tagAt (index);
			if (tag == -1 || shown (tag))
				index += 1;
			else
			{
				tag = tagAt (index + 1);
				index += 2;
			}
			String cellTitle;
			// The index has already moved on, so the first cell is "Cell1". A parameter passed
			// over leaves a gap in the numbers.
			cellTitle.format ("Cell%d", index);
			auto* cell = new RepresentationCell (cellTitle.text8 ());
			// Added before the check for a tag, so each page has its full number of cells even
			// when the parameters run out.
			page->FNode::addChild (cell);
			if (tag == -1)
				continue;
			used = true;
			auto* value = FCast<KpxParamValue> (effect->getParameterValue (tag));
			if (!value)
				continue;
			// Two states make a switch. Otherwise an enabled parameter gets a knob to turn, and
			// one that is not enabled an LED that shows its value.
			const bool twoState = value->controlKind () == 0;
			const int32 type = twoState            ? RepresentationLayer::kSwitch
			                   : value->isEnabled () ? RepresentationLayer::kKnob
			                                         : RepresentationLayer::kLed;
			auto* layer = new RepresentationLayer ("Layer", type, tag - kReprTagBase);
			cell->FNode::addChild (layer);
			std::vector<String> names {value->getTitle ()};
			// A title longer than four characters gets a short form as well: "Cutoff" is stored as
			// "Cutoff" and "Cuto", from which getBestName can pick what fits.
			if (value->getTitle ().length () > 4)
				names.emplace_back (value->getTitle ().text16 (), 4);
			layer->createDisplay (true, names, -1);
			if (twoState)
				layer->getAttributeSet ().setText8 ("switchStyle", "pushIncLooped");
		}
		// Passing over parameters uses up indexes faster than the page loop counts, so the last
		// page can be left without one. It was never added to the tree, and releasing it here
		// frees it and its cells.
		if (used)
			FNode::addChild (page);
		else
			page->release ();
	}
	for (int32 i = 0; i < unit->FNode::countChildren (); i++)
		if (auto* child = FCast<KpxUnitNode> (unit->FNode::getChild (i)))
			addUnitPages (child);
}

//------------------------------------------------------------------------
// RepresentationPage
//------------------------------------------------------------------------

RepresentationPage::RepresentationPage (const char8* text, int32 cells, int32 layers, int32 unit)
: RepresentationNode (text), unitId (unit)
{
	// Without a positive count the page starts empty.
	if (cells > 0)
		setCellCount (cells, layers);
}

tresult RepresentationPage::queryInterface (const TUID iid, void** obj)
{
	if (reprAnswer<KpxPlugDevice::IPage> (this, iid, obj))
		return kResultOk;
	return RepresentationNode::queryInterface (iid, obj);
}

// Adds or removes cells at the end, so the cells before keep their index and content. A layers
// value of 0 or less leaves the layer counts as they are; otherwise old cells are brought to the
// same count as the new ones.
void RepresentationPage::setCellCount (int32 count, int32 layers)
{
	const int32 target = std::max (count, 0);
	while (FNode::countChildren () < target)
		FNode::addChild (new RepresentationCell ("Cell", layers));
	while (FNode::countChildren () > target)
	{
		FNode* last = FNode::getChild (FNode::countChildren () - 1);
		FNode::removeChild (last);
		// removeChild only takes the node out of the tree. The reference the tree had is given
		// back here, and without it the cell and its layers would stay in memory.
		last->release ();
	}
	if (layers > 0 && target > 0)
		for (int32 i = 0; i < target; i++)
			if (auto* cell = FCast<RepresentationCell> (FNode::getChild (i)))
				cell->setLayerCount (layers);
}

// Null for a negative index, for a missing cell and for a missing layer.
RepresentationLayer* RepresentationPage::getLayerNode (int32 cell, int32 layer) const
{
	if (cell < 0 || layer < 0)
		return nullptr;
	auto* owner = FCast<RepresentationCell> (FNode::getChild (cell));
	return owner ? FCast<RepresentationLayer> (owner->FNode::getChild (layer)) : nullptr;
}

KpxPlugDevice::ILayer2* RepresentationPage::getLayer (int32 cell, int32 layer)
{
	RepresentationLayer* found = getLayerNode (cell, layer);
	return found ? static_cast<KpxPlugDevice::ILayer2*> (found) : nullptr;
}

// The first open link in cell order. resolveLinks calls this again after settling each one.
KpxPlugDevice::ILayer2* RepresentationPage::findUnresolvedLinkLayer ()
{
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (auto* cell = FCast<RepresentationCell> (FNode::getChild (i)))
			if (KpxPlugDevice::ILayer2* layer = cell->findUnresolvedLinkLayer ())
				return layer;
	return nullptr;
}

// Asks the cells in their order and stops at the first hit.
KpxPlugDevice::ILayer2* RepresentationPage::findLayerByAttribute (const char8* name, const char16* value)
{
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (auto* cell = FCast<RepresentationCell> (FNode::getChild (i)))
			if (KpxPlugDevice::ILayer2* layer = cell->findLayerByAttribute (name, value))
				return layer;
	return nullptr;
}

RepresentationNode* RepresentationPage::addDefaultChild ()
{
	auto* cell = new RepresentationCell ("Cell X");
	FNode::addChild (cell);
	return cell;
}

int32 RepresentationPage::writeXml (FStream& stream, int32 depth)
{
	// The node name already is UTF-8 and needs only escaping. Reading it back gives the same bytes
	// for links to match.
	reprLine (stream, depth, "<page name=\"" + reprEscapedText8 (FNode::getName ()) + "\">");
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (auto* cell = FCast<RepresentationCell> (FNode::getChild (i)))
			cell->writeXml (stream, depth + 1);
	reprLine (stream, depth, "</page>");
	return 0;
}

void RepresentationPage::readXmlAttributes (const char8** attributes)
{
	RepresentationNode::readXmlAttributes (attributes);
	// A page without the attribute belongs to no unit and gets -1.
	unitId = reprIntAttribute (attributes, "unitID", -1);
}

//------------------------------------------------------------------------
// RepresentationCell
//------------------------------------------------------------------------

RepresentationCell::RepresentationCell (const char8* text, int32 layers) : RepresentationNode (text)
{
	if (layers > 0)
		setLayerCount (layers);
}

tresult RepresentationCell::queryInterface (const TUID iid, void** obj)
{
	if (reprAnswer<KpxPlugDevice::ICell> (this, iid, obj))
		return kResultOk;
	return RepresentationNode::queryInterface (iid, obj);
}

// Works at the end of the list, as a page does with its cells. New layers come from
// addDefaultChild, so their kind depends on their place.
void RepresentationCell::setLayerCount (int32 count)
{
	const int32 target = std::max (count, 0);
	while (FNode::countChildren () < target)
		addDefaultChild ();
	while (FNode::countChildren () > target)
	{
		FNode* last = FNode::getChild (FNode::countChildren () - 1);
		FNode::removeChild (last);
		last->release ();
	}
}

RepresentationNode* RepresentationCell::addDefaultChild ()
{
	// The first layer of a cell is a display and each later one a switch: three layers added to an
	// empty cell are display, switch, switch.
	const int32 type = FNode::countChildren () == 0 ? RepresentationLayer::kDisplay : RepresentationLayer::kSwitch;
	auto* layer = new RepresentationLayer ("Layer", type, -1);
	FNode::addChild (layer);
	return layer;
}

// A link counts as unresolved as long as it has its "linkedTo" text. A layer of another type that
// has the text is passed over.
KpxPlugDevice::ILayer2* RepresentationCell::findUnresolvedLinkLayer ()
{
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (auto* layer = FCast<RepresentationLayer> (FNode::getChild (i));
		    layer && layer->getType () == RepresentationLayer::kLink &&
		    layer->getAttributeSet ().hasAttribute ("linkedTo"))
			return layer;
	return nullptr;
}

// Finds a layer by the exact text of an attribute. Attributes that hold no text never match, and a
// null name or value finds nothing.
KpxPlugDevice::ILayer2* RepresentationCell::findLayerByAttribute (const char8* name, const char16* value)
{
	if (!name || !value)
		return nullptr;
	const String wanted (value);
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (auto* layer = FCast<RepresentationLayer> (FNode::getChild (i)))
		{
			FVariant held;
			if (layer->getAttributeSet ().getTyped (name, held) != kResultOk || !reprIsText (held))
				continue;
			if (reprTextOf (held) == wanted)
				return layer;
		}
	return nullptr;
}

int32 RepresentationCell::writeXml (FStream& stream, int32 depth)
{
	if (FNode::countChildren () == 0)
	{
		// An empty cell is written too, because its place in the page is its index: left out, the
		// cells after it would move forward on reading.
		reprLine (stream, depth, "<cell/>");
		return 0;
	}
	reprLine (stream, depth, "<cell>");
	for (int32 i = 0; i < FNode::countChildren (); i++)
		if (auto* layer = FCast<RepresentationLayer> (FNode::getChild (i)))
			layer->writeXml (stream, depth + 1);
	reprLine (stream, depth, "</cell>");
	return 0;
}

//------------------------------------------------------------------------
// RepresentationDisplay
//------------------------------------------------------------------------

RepresentationDisplay::RepresentationDisplay (bool title, int32 id) : parameterId (id), titleDisplay (title)
{
}

RepresentationDisplay::RepresentationDisplay (const RepresentationDisplay& other)
: CmObject (other), IDisplay (), IXmlImportExport (), parameterId (other.parameterId), titleDisplay (other.titleDisplay)
{
	// Each name is copied into a string object of its own, so changing one display does not touch
	// the other.
	for (CmString* name : other.names)
		names.push_back (new CmString (*name));
}

RepresentationDisplay::~RepresentationDisplay ()
{
	removeAllNames ();
}

tresult RepresentationDisplay::queryInterface (const TUID iid, void** obj)
{
	if (reprAnswer<KpxPlugDevice::IDisplay> (this, iid, obj))
		return kResultOk;
	return CmObject::queryInterface (iid, obj);
}

// Missing names up to the index are filled in empty: index 2 on a new display makes three names,
// the first two empty. A negative index is refused.
bool RepresentationDisplay::setName (const String& text, int32 index)
{
	if (index < 0)
		return false;
	while ((int32)names.size () <= index)
		names.push_back (new CmString);
	names[size_t (index)]->assign (text);
	return true;
}

void RepresentationDisplay::appendName (const String& text)
{
	// The index is one past the end, so setName makes exactly one new entry.
	setName (text, (int32)names.size ());
}

// The list holds one reference to each string. It is emptied after the releases, so that no dead
// pointer stays in it.
void RepresentationDisplay::removeAllNames ()
{
	for (CmString* name : names)
		name->release ();
	names.clear ();
}

const String& RepresentationDisplay::nameAt (int32 index) const
{
	// Gives a reference that stays valid for an index out of range. The reference to a real name
	// lasts only until the names are removed.
	static const String none;
	return index >= 0 && index < (int32)names.size () ? *names[size_t (index)] : none;
}

// On 1 the buffer is untouched. It needs room for 65 units.
int32 RepresentationDisplay::getName (int32 index, char16* buffer)
{
	if (!buffer || index < 0 || index >= (int32)names.size ())
		return 1;
	reprCopyName (*names[size_t (index)], buffer);
	return 0;
}

// Picks the longest name that is not empty and fits maxLength; of equally long ones the first.
// With "Resonance", "Resonanc" and "Reso" a limit of 8 gives the second. maxLength does not count
// the closing zero, and when no name fits the answer is 1.
int32 RepresentationDisplay::getBestName (char16* buffer, int32 maxLength)
{
	const String* best = nullptr;
	for (CmString* name : names)
	{
		const int32 length = name->length ();
		if (length > 0 && length <= maxLength && (!best || length > best->length ()))
			best = name;
	}
	if (!best || !buffer)
		return 1;
	reprCopyName (*best, buffer);
	return 0;
}

int32 RepresentationDisplay::writeXml (FStream& stream, int32 depth)
{
	const char8* element = titleDisplay ? "titleDisplay" : "valueDisplay";
	std::string open = std::string ("<") + element;
	// 4200 is what the number -1 gives with kReprTagBase added, so a display without a parameter
	// of its own writes no attribute and reads back as -1.
	if (getParameterTag () != 4200)
		open += " parameterID=\"" + std::to_string (parameterId) + "\"";
	reprLine (stream, depth, open + ">");
	for (CmString* name : names)
		reprLine (stream, depth + 1, "<name>" + reprEscapedText (*name) + "</name>");
	reprLine (stream, depth, std::string ("</") + element + ">");
	return 0;
}

void RepresentationDisplay::readXmlAttributes (const char8** attributes)
{
	parameterId = reprIntAttribute (attributes, "parameterID", -1);
}

//------------------------------------------------------------------------
// RepresentationCurve
//------------------------------------------------------------------------

double RepresentationCurve::Segment::valueAt (double x) const
{
	// Scales x to 0 .. 1 within the segment and bends it by the order. From 0;0 to 1;1 with order
	// 2, the middle 0.5 gives 0.25; order 1 is a straight line.
	return startY + (endY - startY) * std::pow ((x - startX) / (endX - startX), order);
}

int32 RepresentationCurve::Segment::writeXml (FStream& stream, int32 depth)
{
	reprLine (stream, depth,
	          "<segment index=\"" + std::to_string (index) + "\" order=\"" + reprFixed (order) + "\" startPoint=\"" +
	              reprFixed (startX) + ";" + reprFixed (startY) + "\" endPoint=\"" + reprFixed (endX) + ";" +
	              reprFixed (endY) + "\"/>");
	return 0;
}

// What is missing or unreadable gets a default: order 1, start 0;0 and end 1;1, which is a
// straight line over the full range. A point counts only when both of its numbers are read. The
// index is not taken from the document; appendSegment gives it.
void RepresentationCurve::Segment::readXmlAttributes (const char8** attributes)
{
	float value = 1, x = 0, y = 0;
	if (const char8* text = reprAttribute (attributes, "order"))
		order = std::sscanf (text, "%f", &value) == 1 ? value : 1.0;
	else
		order = 1;
	startX = startY = 0;
	endX = endY = 1;
	if (const char8* text = reprAttribute (attributes, "startPoint"); text && std::sscanf (text, "%f;%f", &x, &y) == 2)
		startX = x, startY = y;
	if (const char8* text = reprAttribute (attributes, "endPoint"); text && std::sscanf (text, "%f;%f", &x, &y) == 2)
		endX = x, endY = y;
}

RepresentationCurve::RepresentationCurve (const RepresentationCurve& other)
: CmObject (other), IXmlImportExport (), label (other.label), named (other.named), templated (other.templated)
{
	copySegmentsFrom (other);
}

RepresentationCurve::~RepresentationCurve ()
{
	for (Segment* segment : segments)
		segment->release ();
}

// Both ends of a segment belong to it, so where two meet the earlier one answers. Outside the
// segments the value is 0.
double RepresentationCurve::valueAt (double x) const
{
	for (const Segment* segment : segments)
		if (segment->startX <= x && x <= segment->endX)
			return segment->valueAt (x);
	return 0;
}

// The index is the place in the list. The curve owns the segment, and the caller fills in the
// pointer it gets.
RepresentationCurve::Segment* RepresentationCurve::appendSegment ()
{
	auto* segment = new Segment;
	segment->index = (int32)segments.size ();
	segments.push_back (segment);
	return segment;
}

void RepresentationCurve::copySegmentsFrom (const RepresentationCurve& other)
{
	// Copying from itself would release the source segments before they are read.
	if (&other == this)
		return;
	for (Segment* segment : segments)
		segment->release ();
	segments.clear ();
	for (const Segment* source : other.segments)
	{
		// appendSegment numbers the copies by their new place, so the source's index is not
		// carried over.
		Segment* copy = appendSegment ();
		copy->order = source->order;
		copy->startX = source->startX;
		copy->startY = source->startY;
		copy->endX = source->endX;
		copy->endY = source->endY;
	}
}

// Writes the segments in full, also those copied from a template, so the document can be read back
// without that template.
int32 RepresentationCurve::writeXml (FStream& stream, int32 depth)
{
	reprLine (stream, depth, "<curve type=\"segment\">");
	reprLine (stream, depth + 1, "<segmentList length=\"" + std::to_string (segments.size ()) + "\">");
	for (Segment* segment : segments)
		segment->writeXml (stream, depth + 2);
	reprLine (stream, depth + 1, "</segmentList>");
	reprLine (stream, depth, "</curve>");
	return 0;
}

void RepresentationCurve::readXmlAttributes (const char8** attributes)
{
	// With both attributes present the template wins. With neither, the label and both flags stay
	// as they are.
	if (const char8* text = reprAttribute (attributes, "template"))
	{
		label.assignUtf8 (text);
		templated = true;
		named = false;
	}
	else if (const char8* text = reprAttribute (attributes, "name"))
	{
		label.assignUtf8 (text);
		named = true;
		templated = false;
	}
}

//------------------------------------------------------------------------
// RepresentationLayer
//------------------------------------------------------------------------

const char8* RepresentationLayer::typeName (int32 type)
{
	// Indexed by the type constants, so the order here must follow theirs. A type out of range is
	// written as "knob".
	static const char8* const names[kTypeCount] = {"knob",   "pressedKnob", "switchKnob", "switch",
	                                                 "LED",    "link",        "display",    "fader"};
	return type >= 0 && type < kTypeCount ? names[type] : names[0];
}

// Exact and case-sensitive; an unknown, missing or null name becomes a knob.
int32 RepresentationLayer::typeOfName (const char8* name)
{
	for (int32 type = 0; name && type < kTypeCount; type++)
		if (std::strcmp (typeName (type), name) == 0)
			return type;
	return kKnob;
}

RepresentationLayer::RepresentationLayer (const char8* text, int32 kind, int32 id)
: RepresentationNode (text), type (kind), parameterId (id), attributes (new FAttributes)
{
}

RepresentationLayer::RepresentationLayer (const RepresentationLayer& other)
: RepresentationNode (other), ILayer2 (), type (other.type), parameterId (other.parameterId),
  attributes (new FAttributes (*other.attributes)),
  titleDisplay (other.titleDisplay ? new RepresentationDisplay (*other.titleDisplay) : nullptr),
  valueDisplay (other.valueDisplay ? new RepresentationDisplay (*other.valueDisplay) : nullptr),
  curve (other.curve ? new RepresentationCurve (*other.curve) : nullptr)
{
	// The attributes, displays and curve are copied, but the page is shared. linkPage adds the
	// reference the copy needs.
	linkPage (other.linkedPage);
}

RepresentationLayer::~RepresentationLayer ()
{
	linkPage (nullptr);
	removeTitleDisplay ();
	removeValueDisplay ();
	if (curve)
		curve->release ();
	attributes->release ();
}

tresult RepresentationLayer::queryInterface (const TUID iid, void** obj)
{
	if (reprAnswer<KpxPlugDevice::ILayer2> (this, iid, obj))
		return kResultOk;
	if (FUID (iid) == KpxPlugDevice::ILayer::iid)
	{
		addRef ();
		*obj = static_cast<KpxPlugDevice::ILayer*> (static_cast<KpxPlugDevice::ILayer2*> (this));
		return kResultOk;
	}
	return RepresentationNode::queryInterface (iid, obj);
}

// Owned by the layer and replacing the earlier display of the same kind. The pointer returned is
// valid until that kind is replaced or removed.
RepresentationDisplay* RepresentationLayer::createDisplay (bool title, const std::vector<String>& texts, int32 id)
{
	auto* display = new RepresentationDisplay (title, id);
	for (const String& text : texts)
		display->appendName (text);
	RepresentationDisplay*& slot = title ? titleDisplay : valueDisplay;
	if (slot)
		slot->release ();
	slot = display;
	return display;
}

// The former curve is released, so pointers to it must not be used after this.
RepresentationCurve* RepresentationLayer::createCurve ()
{
	if (curve)
		curve->release ();
	curve = new RepresentationCurve;
	return curve;
}

// A missing attribute and one that is no text both give an empty string.
String RepresentationLayer::getTextAttribute (const char8* name) const
{
	String text;
	FVariant held;
	if (attributes->getTyped (name, held) == kResultOk && reprIsText (held))
		text = reprTextOf (held);
	return text;
}

IAttributes2* RepresentationLayer::getAttributes ()
{
	// A layer without attributes answers null, not an empty set. The pointer is borrowed.
	return attributes->countAttributes () > 0 ? static_cast<IAttributes2*> (attributes) : nullptr;
}

int32 RepresentationLayer::getCurveValues (float* values, int32 count)
{
	if (!curve)
		return 1;
	// Samples the curve at even steps with both ends included: a count of 5 reads it at 0, 0.25,
	// 0.5, 0.75 and 1.
	for (int32 i = 0; values && i < count; i++)
		values[i] = (float)curve->valueAt (count > 1 ? (double)i / (double)(count - 1) : 0.0);
	if (count == 1 && values)
		values[0] = 0.f; // no step to divide by
	return 0;
}

KpxPlugDevice::INode* RepresentationLayer::getLinkedPage ()
{
	return linkedPage ? static_cast<KpxPlugDevice::INode2*> (linkedPage) : nullptr;
}

void RepresentationLayer::setType (int32 newType)
{
	// The unsigned comparison turns a negative type into a very large number, so one test rejects
	// both sides of the range. The old type then stays.
	if ((uint32)newType < (uint32)kTypeCount)
		type = newType;
}

void RepresentationLayer::linkPage (RepresentationPage* page)
{
	if (page == linkedPage)
		return;
	// The new page is counted and stored before the old one is released. Releasing may destroy
	// objects, and by then the layer already points at its new page.
	if (page)
		page->addRef ();
	if (RepresentationPage* old = std::exchange (linkedPage, page))
		old->release ();
}

void RepresentationLayer::setLinkedPage (FUnknown* page)
{
	// Null, or an object that is no RepresentationPage, removes the link.
	linkPage (reprObjectOf<RepresentationPage> (page));
}

// Stores three lengths for displays of different size: the whole text, at most 8 and at most 4
// characters. "Resonance" gives "Resonance", "Resonanc" and "Reso", while "Gain" is stored three
// times. The text must not come from this title display's own names, which are released before it
// is read.
void RepresentationLayer::setTitleNames (const char16* text)
{
	if (!text)
		return;
	if (!titleDisplay)
		titleDisplay = new RepresentationDisplay (true, -1);
	titleDisplay->removeAllNames ();
	const String whole (text);
	titleDisplay->appendName (whole);
	titleDisplay->appendName (whole.length () < 9 ? whole : String (text, 8));
	titleDisplay->appendName (whole.length () < 5 ? whole : String (text, 4));
}

void RepresentationLayer::removeTitleDisplay ()
{
	if (titleDisplay)
		std::exchange (titleDisplay, nullptr)->release ();
}

void RepresentationLayer::removeValueDisplay ()
{
	if (valueDisplay)
		std::exchange (valueDisplay, nullptr)->release ();
}

void RepresentationLayer::copyFrom (FUnknown* layer)
{
	auto* other = reprObjectOf<RepresentationLayer> (layer);
	// The steps below drop this layer's own content first, so copying from itself would lose it.
	if (!other || other == this)
		return;
	setParameterTag (other->getParameterTag ());
	setType (other->getType ());
	// The link is shared and counted, whereas the displays and the curve below are made as
	// separate copies.
	linkPage (other->linkedPage);
	removeAllAttributes ();
	// Only these attributes are carried over; anything else in the other layer's set is left
	// behind, and this layer's former attributes are gone already.
	for (const char8* name : {"style", "ledStyle", "switchStyle", "turnsPerFullRange", "function", "flags"})
	{
		FVariant held;
		if (other->attributes->getTyped (name, held) == kResultOk)
			attributes->setTyped (name, held);
	}
	removeTitleDisplay ();
	if (other->titleDisplay)
		titleDisplay = new RepresentationDisplay (*other->titleDisplay);
	removeValueDisplay ();
	if (other->valueDisplay)
		valueDisplay = new RepresentationDisplay (*other->valueDisplay);
	if (curve)
		std::exchange (curve, nullptr)->release ();
	if (other->curve)
		curve = new RepresentationCurve (*other->curve);
}

bool RepresentationLayer::setAttribute (const char8* name, const FVariant& value)
{
	// A null name is refused, and false also reports that the set did not take the value.
	return name && attributes->setTyped (name, value) == kResultOk;
}

bool RepresentationLayer::removeAttribute (const char8* name)
{
	return name && attributes->removeAttribute (name);
}

// Puts a new set in place of the old one. A pointer from an earlier getAttributes no longer
// belongs to this layer.
void RepresentationLayer::removeAllAttributes ()
{
	attributes->release ();
	attributes = new FAttributes;
}

int32 RepresentationLayer::writeXml (FStream& stream, int32 depth)
{
	std::string open = std::string ("<layer type=\"") + typeName (type) + "\"";
	// A text attribute in UTF-8 (empty when it is none or no text); 8-bit
	// ASCII text as it is, which is what the round through 16-bit text
	// gives.
	auto textOf = [this] (const char8* name) {
		std::string utf8;
		FVariant held;
		if (attributes->getTyped (name, held) != kResultOk || !reprIsText (held))
			return utf8;
		if (held.kind () == FVariant::kString8 && held.string8)
		{
			const char8* text = held.string8;
			const char8* c = text;
			while (*c && (unsigned char)*c < 0x80)
				c++;
			if (!*c)
				return utf8.assign (text);
		}
		reprUtf8 (utf8, reprTextOf (held));
		return utf8;
	};
	// The link is written as the page's title, which resolveLinks looks up among the page names
	// when the document is read.
	if (type == kLink && linkedPage)
		open += " linkedTo=\"" + reprEscapedText (linkedPage->getTitle ()) + "\"";
	// Each style is written for the types it applies to. A layer that changed its type keeps the
	// other style in its set, but the document does not show it.
	if (type == kLed && attributes->hasAttribute ("ledStyle"))
		open += " ledStyle=\"" + reprEscapedText8 (textOf ("ledStyle").c_str ()) + "\"";
	if ((type == kSwitchKnob || type == kSwitch) && attributes->hasAttribute ("switchStyle"))
		open += " switchStyle=\"" + reprEscapedText8 (textOf ("switchStyle").c_str ()) + "\"";
	double turns = 0;
	if (attributes->getDouble ("turnsPerFullRange", turns))
		open += " turnsPerFullRange=\"" + reprFixed (turns) + "\"";
	for (const char8* name : {"style", "flags"})
		if (std::string text = textOf (name); !text.empty ())
			open += std::string (" ") + name + "=\"" + reprEscapedText8 (text.c_str ()) + "\"";
	// A negative number means no parameter. It is left out and reads back as -1.
	if (parameterId >= 0)
		open += " parameterID=\"" + std::to_string (parameterId) + "\"";
	reprLine (stream, depth, open + ">");
	if (titleDisplay)
		titleDisplay->writeXml (stream, depth + 1);
	if (valueDisplay)
		valueDisplay->writeXml (stream, depth + 1);
	if (curve)
		curve->writeXml (stream, depth + 1);
	reprLine (stream, depth, "</layer>");
	return 0;
}

void RepresentationLayer::readXmlAttributes (const char8** attributeList)
{
	// One pass over the element's attributes; the first of a name counts,
	// and the kept texts are set in a fixed order.
	static constexpr const char8* kKept[] = {"linkedTo", "style", "ledStyle", "switchStyle", "function", "flags"};
	const char8* kept[std::size (kKept)] = {};
	const char8 *name = nullptr, *id = nullptr, *kind = nullptr, *turnsText = nullptr;
	// The empty text in place of a null value marks the slot as taken, so a later attribute of the
	// same name cannot fill it.
	auto take = [] (const char8*& slot, const char8* value) {
		if (!slot)
			slot = value ? value : "";
	};
	for (int32 i = 0; attributeList && attributeList[i]; i += 2)
	{
		const char8* key = attributeList[i];
		const char8* value = attributeList[i + 1];
		if (std::strcmp (key, "name") == 0)
			take (name, value);
		else if (std::strcmp (key, "parameterID") == 0)
			take (id, value);
		else if (std::strcmp (key, "type") == 0)
			take (kind, value);
		else if (std::strcmp (key, "turnsPerFullRange") == 0)
			take (turnsText, value);
		else
			for (size_t k = 0; k < std::size (kKept); k++)
				if (std::strcmp (key, kKept[k]) == 0)
				{
					take (kept[k], value);
					break;
				}
	}
	if (name)
		setBothNames (name);
	// A layer without a usable parameterID gets -1, and one without a known type becomes a knob.
	parameterId = reprParseInt (id, -1);
	type = typeOfName (kind);
	for (size_t k = 0; k < std::size (kKept); k++)
		if (kept[k])
			attributes->setText8 (kKept[k], kept[k]);
	float turns = 0;
	// Text that is no number leaves the attribute unset, and writeXml then omits it.
	if (turnsText && std::sscanf (turnsText, "%f", &turns) == 1)
		attributes->setFloat ("turnsPerFullRange", turns);
}

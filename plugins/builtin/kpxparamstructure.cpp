/*
 * Reads a plug-in's parameter description from XML into a tree of nodes, then walks that tree and
 * reports each parameter and group to a builder. Parser makes one node per element; build starts
 * the walk, which evaluates IDs as expressions, expands templates inside the groups naming them,
 * and keeps the groups' variables on a scope stack while their contents are visited. Variables are
 * evaluated when an expression asks for them, so one template yields different IDs in different
 * groups. HostParamStructure puts this behind the interface plug-ins use: load must succeed before
 * build does anything. Limits on depth, steps and recursion keep a malformed description from
 * running on.
 */
#include "plugins/builtin/kpxparamstructure.h"

#include "components/bundleinfo.h"
#include "components/fparslow.h"
#include "core/fvariant.h"
#include "plugins/sdk/kpxclass.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Compares the 16 raw bytes of both IDs.
bool structureIid (const TUID a, const FUID& b)
{
	return std::memcmp (a, b.toTUID (), 16) == 0;
}

/** The value text of the first attribute of that name, or null. */
const char8* findAttributeValue (const XmlTag& tag, const char8* name)
{
	for (int32 i = 0; i < tag.count (); i++)
		if (std::strcmp (tag.nameAt (i), name) == 0)
			return tag.valueAt (i);
	return nullptr;
}

void assignUtf8 (String& target, const char8* text)
{
	// A missing attribute becomes an empty string, so readers need no null test of their own.
	// 65001 is the code page of UTF-8.
	target.assign (text ? text : "");
	target.toWideString (65001);
}

std::string narrowUtf8 (const ConstString& text)
{
	// Works on a copy because the conversion changes the string in place.
	String copy (text);
	copy.toMultiByte (65001);
	return copy.text8 () ? copy.text8 () : "";
}

/** Splits at any of the separators; each token trimmed, with the separator
 * that came before it (0 for the first). */
template <class Each> void splitTokens (const char8* text, const char8* separators, Each each)
{
	if (!text)
		return;
	// Each token is reported with the separator before it: "a=1;b=2" gives a with 0, 1 with '=', b
	// with ';' and 2 with '='. Null text gives no token, empty text gives one empty token.
	char8 before = 0;
	std::string token;
	auto flush = [&] (char8 next) {
		size_t a = token.find_first_not_of (" \t\r\n");
		size_t b = token.find_last_not_of (" \t\r\n");
		each (a == std::string::npos ? std::string () : token.substr (a, b - a + 1), before);
		token.clear ();
		before = next;
	};
	for (const char8* c = text; *c; c++)
		if (std::strchr (separators, *c))
			flush (*c);
		else
			token += *c;
	// Delivers what follows the last separator, which nothing else would flush.
	flush (0);
}

} // namespace

//------------------------------------------------------------------------------------------------
// Value types

KPX_DEFINE_CLASS (KPXValueRange, CmObject, &CmObject::metaClass);
KPX_DEFINE_CLASS (KPXValueType, CmObject, &CmObject::metaClass);

KPXValueType::KPXValueType (const KPXValueType& other) : CmObject (other), name (other.name)
{
	// Each range is copied, not shared, so changing one type's ranges leaves the other alone.
	for (const auto& range : other.ranges)
		ranges.push_back (IPtr<KPXValueRange>::adopt (new KPXValueRange (*range)));
}

tresult KPXValueType::queryInterface (const TUID iid, void** obj)
{
	if (structureIid (iid, Kpx::IValueType::iid))
	{
		// The caller receives a reference of its own and has to release it.
		addRef ();
		*obj = static_cast<Kpx::IValueType*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

bool KPXValueType::toString (char16* text, int32 capacity, float value)
{
	if (!text || capacity <= 0)
		return false;
	// The first range that holds the value wins. An exclusive range leaves its upper end to the
	// next: with 0 to 0.5 exclusive and 0.5 to 1 inclusive, 0.5 belongs to the second.
	for (const auto& range : ranges)
		if (range->minimum <= value && (range->inclusive ? value <= range->maximum : value < range->maximum))
		{
			// One place is kept for the terminator, so a capacity of 8 holds at most 7 characters.
			// The returned count is clamped before it serves as an index.
			int32 n = range->name.copyTo16 (text, 0, capacity - 1);
			text[std::clamp (n, 0, capacity - 1)] = 0;
			return true;
		}
	return false;
}

bool KPXValueType::fromString (const char16* text, float& value)
{
	if (!text)
		return false;
	// Gives the lower end of the first range with that name, so a round trip loses detail: in a
	// range "Low" from 0.25 to 0.5, 0.4 becomes "Low" and comes back as 0.25.
	for (const auto& range : ranges)
		if (range->name == ConstString (text))
		{
			value = range->minimum;
			return true;
		}
	return false;
}

namespace KPXXmlNodes {

//------------------------------------------------------------------------------------------------
// Nodes

DEFINE_ABSTRACT_FCLASS (Node, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (ParametersStructure, &Node::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (Param, &Node::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (GroupBase, &Node::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (Group, &GroupBase::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (Template, &GroupBase::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (ValueType, &Node::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (ValueEntry, &Node::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (Category, &Node::metaClass, 1);
DEFINE_FCLASS (SortedString, &CmObject::metaClass, 1);
DEFINE_FCLASS (Variable, &CmObject::metaClass, 1);

tresult Node::queryInterface (const TUID iid, void** obj)
{
	if (structureIid (iid, Kpx::IXmlNode::iid))
	{
		addRef ();
		*obj = static_cast<Kpx::IXmlNode*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

void Node::readAttributes (const XmlTag& tag)
{
	assignUtf8 (name, findAttributeValue (tag, "name"));
}

void Node::addChild (Node* child)
{
	// Takes over the reference that came with new; the caller must not release the child
	// afterwards.
	child->parent = this;
	children.push_back (IPtr<Node>::adopt (child));
}

void Param::readAttributes (const XmlTag& tag)
{
	Node::readAttributes (tag);
	assignUtf8 (idText, findAttributeValue (tag, "id"));
	assignUtf8 (label, findAttributeValue (tag, "label"));
	const char8* shortText = findAttributeValue (tag, "shortName");
	assignUtf8 (shortName, shortText);
	// A comma separates alternatives of different length, as in "Frequency,Freq,Frq".
	splitTokens (shortText, ",", [&] (const std::string& token, char8) {
		String alternative;
		assignUtf8 (alternative, token.c_str ());
		shortNames.push_back (alternative);
	});
	// Splitting an empty text yields one empty token. It is removed so that getShortName falls
	// back to the full name.
	if (!shortText || !*shortText)
		shortNames.clear ();
	// Longest first, which getShortName relies on to find the best fit; equal lengths keep their
	// order in the document.
	std::stable_sort (shortNames.begin (), shortNames.end (),
	                  [] (const String& a, const String& b) { return a.length () > b.length (); });
	const char8* type = findAttributeValue (tag, "type");
	assignUtf8 (typeText, type);
	// -1 without a type, 0 for a switch, 1 for any other text, including the name of a value type.
	kind = !type || !*type ? -1 : (std::strcmp (type, "switch") == 0 ? 0 : 1);
	// Text that is no number gives 0 states here, and -1 for the default value below.
	if (const char8* states = findAttributeValue (tag, "numberOfStates"))
		if (std::sscanf (states, "%d", &numberOfStates) != 1)
			numberOfStates = 0;
	if (const char8* value = findAttributeValue (tag, "defaultValue"))
		if (std::sscanf (value, "%f", &defaultValue) != 1)
			defaultValue = -1.f;
}

tresult Param::getAttribute (const char8* attribute, FVariant* value)
{
	if (!attribute || !value)
		return kInvalidArgument;
	// A switch reports 2 states whatever the file says. For a parameter with a value type the
	// count is filled in by walk, so before a build it is still the number from the file.
	if (std::strcmp (attribute, "label") == 0)
		*value = FVariant (label.text16 ());
	else if (std::strcmp (attribute, "shortName") == 0)
		*value = FVariant (shortName.text16 ());
	else if (std::strcmp (attribute, "numStates") == 0)
		*value = FVariant ((int64)(kind == 0 ? 2 : numberOfStates));
	else if (std::strcmp (attribute, "defaultValue") == 0)
		*value = FVariant ((double)defaultValue);
	else
		return kResultFalse;
	return kResultOk;
}

bool Param::getShortName (String& out, int32 maxLength) const
{
	// A negative maxLength means no limit. For "Frequency,Freq,Frq" a limit of 5 gives "Freq"; a
	// limit of 2 fits none, so the shortest is cut to "Fr".
	if (maxLength >= 0 && shortNames.size () >= 2)
	{
		for (const String& alternative : shortNames)
			if (alternative.length () <= maxLength)
			{
				out.assign (alternative);
				return !out.isEmpty ();
			}
		out.assign (shortNames.back ());
		if (out.length () > maxLength)
			out.remove (maxLength);
		return !out.isEmpty ();
	}
	// With fewer than two alternatives, the only one or the full name is used and cut to the
	// limit. Without a limit the longest alternative comes first.
	out.assign (shortNames.empty () ? name : shortNames.front ());
	if (maxLength >= 0 && out.length () > maxLength)
		out.remove (maxLength);
	return true;
}

void Group::readAttributes (const XmlTag& tag)
{
	Node::readAttributes (tag);
	assignUtf8 (templateName, findAttributeValue (tag, "template"));
	std::string lastName;
	// Only a token after '=' with a name before it makes a variable: "a=1;b=2" gives two, "a;b=2"
	// only b.
	splitTokens (findAttributeValue (tag, "values"), ",;=", [&] (const std::string& token, char8 before) {
		if (before == '=' && !lastName.empty ())
		{
			auto variable = IPtr<Variable>::adopt (new Variable);
			assignUtf8 (variable->name, lastName.c_str ());
			String value;
			assignUtf8 (value, token.c_str ());
			// Stored as text and not evaluated here, so a value may itself be an expression naming
			// other variables.
			variable->value.setString16 (value.text16 (), true);
			variables.push_back (variable);
			lastName.clear ();
		}
		else
			lastName = token;
	});
}

void ValueType::readAttributes (const XmlTag& tag)
{
	Node::readAttributes (tag);
	assignUtf8 (label, findAttributeValue (tag, "label"));
}

void ValueEntry::readAttributes (const XmlTag& tag)
{
	Node::readAttributes (tag);
	range.name.assign (name);
	// Without a value, or with one that has no digit, the range keeps the limits it was created
	// with; valueTypeOf can then assign a share.
	const char8* value = findAttributeValue (tag, "value");
	if (!value)
		return;
	// Skips the opening bracket. "[0,0.5[" gives 0 to 0.5 with the upper end excluded, because the
	// last character is '['.
	const char8* at = value;
	while (*at && !std::isdigit ((unsigned char)*at))
		at++;
	if (!*at)
		return;
	range.minimum = std::strtof (at, nullptr);
	if (const char8* comma = std::strchr (at, ','))
	{
		range.maximum = std::strtof (comma + 1, nullptr);
		range.inclusive = value[std::strlen (value) - 1] != '[';
	}
	else
	{
		// A single number is a range of one point, inclusive so that it can match at all.
		range.maximum = range.minimum;
		range.inclusive = true;
	}
}

uint64 categoryBit (const ConstString& word)
{
	// One bit per category, so several words can be combined with OR. A word not in the table
	// gives 0, the same as "Unknown".
	static const struct
	{
		const char16* name;
		uint64 bit;
	} table[] = {{u"Unknown", 0},
	             {u"Analyzer", 0x1},
	             {u"Delay", 0x2},
	             {u"Distortion", 0x4},
	             {u"Dynamics", 0x8},
	             {u"EQ", 0x10},
	             {u"Filter", 0x20},
	             {u"Generator", 0x40},
	             {u"InstrumentDrum", 0x80},
	             {u"InstrumentSampler", 0x100},
	             {u"InstrumentSynth", 0x200},
	             {u"Mastering", 0x400},
	             {u"Modulation", 0x800},
	             {u"OfflineProcess", 0x1000},
	             {u"Restoration", 0x2000},
	             {u"Reverb", 0x4000},
	             {u"Shell", 0x8000},
	             {u"Spacial", 0x10000},
	             {u"Surround", 0x20000},
	             {u"Effect", 0x40000}};
	for (const auto& entry : table)
		if (word == ConstString (entry.name))
			return entry.bit;
	return 0;
}

void Category::readAttributes (const XmlTag& tag)
{
	Node::readAttributes (tag);
	// The name may list several categories: "Dynamics:EQ" gives 0x8 | 0x10 = 0x18.
	splitTokens (findAttributeValue (tag, "name"), ",;-:.", [&] (const std::string& token, char8) {
		String word;
		assignUtf8 (word, token.c_str ());
		categories |= categoryBit (word);
	});
}

//------------------------------------------------------------------------------------------------
// Reading

/** Builds the node tree from the reader's tags. */
class Parser : public FParslow
{
public:
	explicit Parser (FStream* stream) : FParslow (stream, true) {}

	bool startTag (const XmlTag& tag, bool isEmpty, void* context) override
	{
		const char8* element = tag.getName ();
		// The first element must be one of the two known roots; anything else is refused. The root
		// is a plain Node even if it is named like a structure, so walk starts directly with its
		// children.
		if (!root)
		{
			if (std::strcmp (element, "KPXPluginProperties") != 0 && std::strcmp (element, "KPXParametersStructure") != 0)
				return false;
			root = IPtr<Node>::adopt (new Node);
			root->setNodeName (element);
			current = root.get ();
			depth = 1;
			return true;
		}
		// Caps the nesting, and with it the recursion of walk over the tree. The flag lets
		// KPXParamStructure::parse report this cause instead of the reader's own text.
		if (depth >= KPXParamStructure::kMaxDepth)
		{
			tooDeep = true;
			return false;
		}
		// The attributes are read through the node's own type. addChild then makes the tree the
		// owner.
		Node* node = make (element);
		node->readAttributes (tag);
		current->addChild (node);
		// Only an element with content becomes the parent of the elements that follow.
		if (!isEmpty)
		{
			current = node;
			depth++;
		}
		return true;
	}
	bool endElement (const char8* name, void* context) override
	{
		if (current)
		{
			// Goes up one level but never above the root, so an end tag at the top leaves current
			// and depth valid.
			current = current->getParent () ? current->getParent () : root.get ();
			depth = std::max (1, depth - 1);
		}
		return true;
	}

	IPtr<Node> root;
	bool tooDeep = false;

private:
	// An unknown element becomes a plain Node. It keeps its children, so findNode can still find a
	// template inside it, while walk passes over it.
	static Node* make (const char8* element)
	{
		if (std::strcmp (element, "KPXParametersStructure") == 0)
			return new ParametersStructure;
		if (std::strcmp (element, "Param") == 0)
			return new Param;
		if (std::strcmp (element, "Group") == 0)
			return new Group;
		if (std::strcmp (element, "Template") == 0)
			return new Template;
		if (std::strcmp (element, "ValueType") == 0)
			return new ValueType;
		if (std::strcmp (element, "Entry") == 0)
			return new ValueEntry;
		if (std::strcmp (element, "Category") == 0)
			return new Category;
		return new Node;
	}

	Node* current = nullptr;
	int32 depth = 0;
};

//------------------------------------------------------------------------------------------------
// Expressions

/** An operand naming a variable: evaluated in the structure's scope. */
class VariableNode : public FDataNode<CmVariant>
{
public:
	// The node's value is the variable's name, not its content. The lookup waits until evaluate,
	// so the scope of that moment counts. The structure is held by reference and must outlive the
	// expression.
	VariableNode (KPXParamStructure& structure, const char8* name)
	: FDataNode<CmVariant> (CmVariant::fromText8 (name)), structure (structure)
	{
	}
	CmVariant evaluate () const override
	{
		String name;
		getValue ().toString (name);
		return structure.evaluateVariable (name);
	}
	FExpressionNode<CmVariant>* clone () const override
	{
		return new VariableNode (structure, getValue ().getText8 ());
	}

private:
	KPXParamStructure& structure;
};

class ExpressionParser : public CmVariantExprParser
{
public:
	explicit ExpressionParser (KPXParamStructure& structure) : structure (structure) {}

	FExpressionNode<CmVariant>* newDataNode (const char* token) override
	{
		// Any token starting with a letter is taken as a variable; the base parser handles the
		// others, such as numbers.
		if (std::isalpha ((unsigned char)token[0]))
			return new VariableNode (structure, token);
		return CmVariantExprParser::newDataNode (token);
	}

private:
	KPXParamStructure& structure;
};

} // namespace KPXXmlNodes

using namespace KPXXmlNodes;

//------------------------------------------------------------------------------------------------
// KPXParamStructure

KPX_DEFINE_CLASS (KPXParamStructure, CmObject, &CmObject::metaClass);

KPXParamStructure::KPXParamStructure () = default;

// The copy shares the node tree, including what is cached in its nodes. Scope, builder and
// evaluation counters start afresh.
KPXParamStructure::KPXParamStructure (const KPXParamStructure& other)
: CmObject (other), root (other.root), errorText (other.errorText), found (other.found)
{
}

KPXParamStructure::~KPXParamStructure () = default;

bool KPXParamStructure::parse (FStream* stream)
{
	// The old tree goes first, so a failed parse leaves no tree rather than an outdated one.
	root = nullptr;
	errorText.assign (u"");
	if (!stream)
		return false;
	Parser parser (stream);
	bool parsed = parser.parse (nullptr);
	// A parse can succeed without producing a root; that is treated as a failure with a message of
	// its own.
	if (parsed && parser.root)
	{
		root = parser.root;
		return true;
	}
	String message (parser.tooDeep ? u"Elements nested too deep" : parser.getErrorText ());
	if (message.isEmpty ())
		message.assign (u"No parameter structure");
	// The message names the place: the reader's line text, followed by the current element if
	// there is one.
	String context;
	parser.getLineText (context);
	String element (parser.getCurrentElementName ());
	if (!element.isEmpty ())
	{
		context.append (u", ");
		context.append (element);
	}
	std::string text = "Failed to parse KPX Parameters Structure:\n\n" + narrowUtf8 (message) +
	                   "\nContext: " + narrowUtf8 (context);
	assignUtf8 (errorText, text.c_str ());
	return false;
}

bool KPXParamStructure::load (const FPath& path)
{
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* stream = files.openStream (path, kStreamRead, nullptr);
	// If the file can't be opened, the earlier tree and error text stay as they were.
	if (!stream)
		return false;
	bool parsed = parse (stream);
	// The stream is closed here whether parsing worked or not, since parse leaves it open.
	files.closeStream (stream);
	return parsed;
}

Node* KPXParamStructure::findNode (int32 type, const char16* name, Node* start) const
{
	// Without a start the search covers the whole tree. The start node itself is not tested, only
	// what lies below it.
	Node* from = start ? start : root.get ();
	if (!from)
		return nullptr;
	// Depth-first in document order, without recursion (the tree is capped,
	// the walk need not be).
	std::vector<std::pair<Node*, int32>> stack {{from, 0}};
	while (!stack.empty ())
	{
		// Both names refer into the stack's last entry. The push_back below may move the entries,
		// so neither may be used after it.
		auto& [node, next] = stack.back ();
		if (next >= node->countChildren ())
		{
			stack.pop_back ();
			continue;
		}
		Node* child = node->childAt (next++);
		if (child->isOfType (type) && (!name || child->getNodeName () == ConstString (name)))
			return child;
		stack.push_back ({child, 0});
	}
	return nullptr;
}

ValueType* KPXParamStructure::findValueType (const char16* name) const
{
	return static_cast<ValueType*> (findNode (kValueType, name));
}

Template* KPXParamStructure::findTemplate (const char16* name) const
{
	return static_cast<Template*> (findNode (kTemplate, name));
}

uint64 KPXParamStructure::getCategories () const
{
	// Only the first Category element in the document counts; without one the result is 0.
	auto* category = static_cast<Category*> (findNode (kCategory));
	return category ? category->categories : 0;
}

KPXValueType* KPXParamStructure::valueTypeOf (ValueType& node)
{
	// Built once and kept in the node, so repeated calls give the same object. The pointer is
	// borrowed and lives as long as the node holds it.
	if (node.built)
		return node.built.get ();
	auto type = IPtr<KPXValueType>::adopt (new KPXValueType);
	type->name.assign (node.label);
	for (int32 i = 0; i < node.countChildren (); i++)
		if (node.childAt (i)->isOfType (kEntry))
			type->ranges.push_back (
			    IPtr<KPXValueRange>::adopt (new KPXValueRange (static_cast<ValueEntry*> (node.childAt (i))->range)));
	int32 n = type->countRanges ();
	for (int32 i = 0; i < n; i++)
	{
		KPXValueRange& range = *type->ranges[i];
		// A limit of -1 means that no range was given, and the entry gets its equal share of 0 to
		// 1. Of four entries the second covers 0.25 to 0.5 without its end; the last includes its
		// end, so that 1 belongs to a range.
		if (range.minimum == -1.f || range.maximum == -1.f)
		{
			range.minimum = (float)i / n;
			range.maximum = (float)(i + 1) / n;
			range.inclusive = i == n - 1;
		}
	}
	node.built = type;
	return node.built.get ();
}

Variable* KPXParamStructure::findVariable (const ConstString& name) const
{
	// Searched from the front, where the outer groups are: of two variables with the same name,
	// the outer one is found.
	for (Variable* variable : scope)
		if (variable->name == name)
			return variable;
	return nullptr;
}

void KPXParamStructure::pushVariables (Group& group)
{
	// The scope holds plain pointers to variables the group owns.
	for (auto& variable : group.variables)
		scope.push_back (variable.get ());
}

void KPXParamStructure::popVariables (Group& group)
{
	// Removes as many entries as pushVariables added, so the two must be called in strictly nested
	// pairs.
	for (size_t i = 0; i < group.variables.size () && !scope.empty (); i++)
		scope.pop_back ();
}

CmVariant KPXParamStructure::evaluateText (const ConstString& text)
{
	std::string narrow = narrowUtf8 (text);
	ExpressionParser parser (*this);
	const char* cursor = narrow.c_str ();
	std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
	// Text that does not parse gives an empty variant, unlike evaluateId, which then tries a plain
	// number.
	if (!tree)
		return CmVariant ();
	return tree->evaluate ();
}

CmVariant KPXParamStructure::evaluateVariable (const ConstString& name)
{
	Variable* variable = findVariable (name);
	// An unknown name counts as 0, so the expression around it still gets a result.
	if (!variable)
		return CmVariant::fromInteger (0);
	// Stops circles and overlong chains. With a = "b+1" and b = "a", evaluating a reaches a again
	// through b; that inner use counts as 0, and a becomes 1. The warning needs a builder, so
	// outside build the circle ends silently.
	if (variable->inEvaluation || evaluationDepth >= kMaxEvaluationDepth)
	{
		if (builder)
		{
			std::string warning = "Warning: Recursive definition of Variable '" + narrowUtf8 (name) + "'!";
			String text;
			assignUtf8 (text, warning.c_str ());
			builder->reportError (text.text16 ());
		}
		return CmVariant::fromInteger (0);
	}
	// The mark and the depth stay set while the text is evaluated, since that is when a circle
	// comes back here. Both are taken back before returning.
	variable->inEvaluation = true;
	evaluationDepth++;
	String text (variable->value.getText16 () ? variable->value.getText16 () : u"");
	std::string narrow = narrowUtf8 (text);
	ExpressionParser parser (*this);
	const char* cursor = narrow.c_str ();
	std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
	// Content that is no expression is returned as the text it is.
	CmVariant result = tree ? tree->evaluate () : variable->value;
	evaluationDepth--;
	variable->inEvaluation = false;
	return result;
}

// Evaluates in the current scope: "base+2" with base = 100 gives 102. If the text is no expression
// it is scanned as a number, and -1 stands for no usable ID.
int32 KPXParamStructure::evaluateId (const ConstString& text)
{
	std::string narrow = narrowUtf8 (text);
	ExpressionParser parser (*this);
	const char* cursor = narrow.c_str ();
	std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
	if (tree)
		return (int32)tree->evaluate ().toInt64 ();
	int64 value = -1;
	if (!text.scanInt64 (value, 0, true))
		return -1;
	return (int32)value;
}

void KPXParamStructure::build (IKPXParamBuilder& target, int64 context)
{
	// Resets what an earlier walk left behind, so the same structure can be built repeatedly.
	found = false;
	builder = &target;
	steps = 0;
	scope.clear ();
	expanding.clear ();
	if (root)
		walk (*root, context);
	// The target is borrowed for this call only and must not be reachable afterwards.
	builder = nullptr;
}

void KPXParamStructure::walk (Node& node, int64 context)
{
	for (int32 i = 0; i < node.countChildren (); i++)
	{
		// Counted over the whole build, not per level, because templates inside templates multiply
		// the visits even in a small file.
		if (++steps > kMaxWalkSteps)
		{
			// The enclosing levels run into the limit as well while they return; the exact
			// comparison reports it once.
			if (steps == kMaxWalkSteps + 1)
				builder->reportError (u"Parameter structure too large: the walk stopped");
			return;
		}
		Node* child = node.childAt (i);
		switch (child->getType ())
		{
		case kStructure:
			found = true;
			walk (*child, context);
			return; // the siblings after a nested structure are not visited
		case kParam: {
			auto* param = static_cast<Param*> (child);
			// Evaluated on each visit, since a parameter inside a template gets its ID from the
			// variables of the group being expanded.
			int32 id = evaluateId (param->idText);
			ValueType* valueType = param->typeText.isEmpty () ? nullptr : findValueType (param->typeText.text16 ());
			// Set before addParam, so the builder already sees the right state count when it asks
			// the parameter.
			if (valueType)
				param->numberOfStates = valueTypeOf (*valueType)->countRanges ();
			builder->addParam (param, id, valueType, context);
			found = true;
			break;
		}
		case kGroup: {
			auto* group = static_cast<Group*> (child);
			Template* templ = group->templateName.isEmpty () ? nullptr : findTemplate (group->templateName.text16 ());
			// The list holds the templates being expanded at this moment, which catches a template
			// that contains itself directly or through others. The group is still reported and its
			// own children visited, only without the template.
			if (templ && (std::find (expanding.begin (), expanding.end (), templ) != expanding.end () ||
			              expanding.size () >= 32))
			{
				builder->reportError (u"A template refers to itself: it is not expanded again");
				templ = nullptr;
			}
			int64 inner = builder->beginGroup (group, templ, context);
			// Pushed before the template is walked, so its IDs can use them: with "base+1", groups
			// setting base to 100 and 200 give 101 and 201.
			pushVariables (*group);
			if (templ)
			{
				expanding.push_back (templ);
				walk (*templ, inner);
				expanding.pop_back ();
			}
			// The group's own children follow those of the template, under the same context and
			// variables.
			walk (*group, inner);
			popVariables (*group);
			break;
		}
		// Templates, value types and categories report nothing by themselves; they are looked up
		// by those who need them.
		default: break;
		}
	}
}

//------------------------------------------------------------------------------------------------
// HostParamStructure

DEFINE_ABSTRACT_FCLASS (HostParamStructure, &CmObject::metaClass, 1);

namespace {
// Plug-ins make the service by the interface's ID.
MetaClass hostParamStructureById (
    nullptr,
    [] () -> FUnknown* {
	    auto* structure = new HostParamStructure;
	    // Converted to the interface asked for first, so the pointer handed out belongs to that
	    // base and not to another one of the class.
	    return static_cast<Kpx::IParamStructure*> (structure);
    },
    Kpx::IParamStructure::iid.toTUID (), nullptr, 1);
} // namespace

const FFileType& paramStructureFileType ()
{
	// Created at the first call, so it does not depend on the order in which static objects are
	// set up.
	static const FFileType type (u"KPX Parameter XML", nullptr, u"kpxxml", u"kpxxml", nullptr,
	                             u"com.korvathen.kpx.parameterxml");
	return type;
}

tresult HostParamStructure::queryInterface (const TUID iid, void** obj)
{
	if (structureIid (iid, Kpx::IParamStructure::iid))
	{
		addRef ();
		*obj = static_cast<Kpx::IParamStructure*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

tresult HostParamStructure::load (FUnknown* path, Kpx::TBool isBundle)
{
	FObject* object = nullptr;
	if (!path || path->queryInterface (FObject::iid.toTUID (), (void**)&object) != kResultOk || !object)
		return kInvalidArgument;
	// Holds the reference from queryInterface, so each return below releases it.
	IPtr<FObject> held = IPtr<FObject>::adopt (object);
	auto* given = FCast<FNPath> (object);
	if (!given)
		return kInvalidArgument;
	// Replaced before loading: after a failed load the new structure has no root, and build
	// refuses to run.
	structure = IPtr<KPXParamStructure>::adopt (new KPXParamStructure);
	FNPath file (*given);
	// For a bundle the description lies in Contents/Resources under the bundle's name, taken from
	// its info or, failing that, from the path itself.
	if (isBundle)
	{
		BundleInfo info;
		String name;
		if (info.readFromBundle (*given) && !info.name.isEmpty ())
			name.assign (info.name);
		else
			name.assign (given->getName ());
		file.descend (ConstString (u"Contents"), FPath::kFolder);
		file.descend (ConstString (u"Resources"), FPath::kFolder);
		file.descend (name, FPath::kFile);
	}
	file.setFileType (paramStructureFileType ());
	file.setExtension (false);
	// A missing file and one that can't be parsed give the same result.
	return structure->load (file) ? kResultOk : kResultFalse;
}

tresult HostParamStructure::build (Kpx::IParamStructureBuilder* target, int64 context)
{
	// Nothing is reported to the target unless a tree has been loaded.
	if (!structure || !structure->getRoot () || !target)
		return kResultFalse;
	// Lives only for this call, which is enough because the walk is finished when build returns.
	Builder walker (*structure, *target);
	structure->build (walker, context);
	return kResultOk;
}

void HostParamStructure::Builder::addParam (Param* param, int32 id, ValueType* valueType, int64 context)
{
	// The target gets the finished value type instead of the XML node. walk has already had it
	// built, so this returns the cached object.
	KPXValueType* type = valueType ? structure.valueTypeOf (*valueType) : nullptr;
	target.addParam (param, id, type, context);
}

int64 HostParamStructure::Builder::beginGroup (Group* group, Template* templ, int64 context)
{
	// The returned context is what walk passes on to everything inside the group.
	return target.beginGroup (group, templ, context);
}

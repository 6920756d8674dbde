/*
 * Checks the expression language on CmVariant, then the value class itself: equality and order,
 * conversions, ownership, the attribute form and the order of FVariants. The expression table runs
 * through two helpers: evaluate parses a text and evaluates both the tree and a clone, and
 * describe turns the result into one string of kind and text form. An expected string therefore
 * fixes the type of a result as well as its value. The tests of ownership compare type flags and
 * pointers, because equal contents alone would not show who holds a text or object.
 */
#include "objects/cmvariant.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// What a value looks like in a test failure: its kind and text form.
std::string describe (const CmVariant& v)
{
	// toString fails for an empty variant and for objects without a text form, so only these two
	// need a name of their own.
	String text;
	if (!v.toString (text))
		return v.isEmpty () ? "empty" : "object";
	// The last branch is reached by an object that has a text form: a CmString holding "kept"
	// gives "object kept".
	const char* kind = v.kind () == CmVariant::kInteger  ? "int "
	                   : v.kind () == CmVariant::kFloat  ? "double "
	                   : v.kind () == CmVariant::kText8  ? "text8 "
	                   : v.kind () == CmVariant::kText16 ? "text16 "
	                                                     : "object ";
	return kind + vdtest::utf8 (text);
}

// Gives "no tree" when the parser finds no operand at all, which differs from "empty", the result
// of a tree that evaluates to nothing.
std::string evaluate (const char* expression)
{
	CmVariantExprParser parser;
	const char* cursor = expression;
	std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
	if (!tree)
		return "no tree";
	// Cloned before the first evaluation, so the copy comes from the tree as it was parsed.
	std::unique_ptr<FExpressionNode<CmVariant>> copy (tree->clone ());
	std::string result = describe (tree->evaluate ());
	EXPECT_EQ (describe (copy->evaluate ()), result) << "a clone evaluates alike: " << expression;
	return result;
}

TEST (CmVariantExpressions, TableOfExpressionsAndResults)
{
	// The kind in front of the result matters: arithmetic gives doubles even for whole numbers,
	// comparisons and logic give integers, and a lone literal stays an 8-bit text. In the wildcard
	// rows the joining operator serves to make 16-bit texts: (A . *) becomes the pattern "A*",
	// which matches "abc" because case is ignored.
	struct Case
	{
		const char* expression;
		const char* result;
	} cases[] = {
	    // No precedence: strictly left to right; brackets group.
	    {"1 + 2 * 3", "double 9.00"},
	    {"(1 + 2) * (1 + 1)", "double 6.00"},
	    {"2 * [3 - 1]", "double 4.00"},
	    {"1.5 + 1", "double 2.50"},
	    {"10 - 2 - 3", "double 5.00"},
	    // Division by zero gives 0.
	    {"7 / 0", "double 0.00"},
	    {"7 / 2", "double 3.50"},
	    // Literals are texts: comparing them compares texts.
	    {"10 > 9", "int 0"},
	    {"9 > 10", "int 1"},
	    {"b > a", "int 1"},
	    {"c > a", "int 1"},
	    {"a < b", "int 1"},
	    {"a == a", "int 1"},
	    {"a != a", "int 0"},
	    {"\"two words\" == \"two words\"", "int 1"},
	    // Unquoted, "a+b" is three tokens: ("a+b" == a) + b.
	    {"\"a+b\" == a+b", "double 0.00"},
	    // An arithmetic result is a number and compares with a text as doubles.
	    {"(1 + 1) == 2", "int 1"},
	    {"(1 + 1) == 2.0", "int 1"},
	    {"(1 + 1) > 10", "int 0"},
	    {"1 && 0", "int 0"},
	    {"1 && 2", "int 1"},
	    {"0 || 0", "int 0"},
	    {"x || 3", "int 1"},
	    {"(1 == 1) && (2 == 2)", "int 1"},
	    // Joining needs separators around the point; otherwise it is one token.
	    {"a . b", "text16 ab"},
	    {"a.b", "text8 a.b"},
	    {"(1 + 1) . x", "text16 2.00x"},
	    // Wildcards match only 16-bit texts: literal tokens are 8-bit and count
	    // as empty texts (which match each other).
	    {"abc =~ \"x*\"", "int 1"},
	    {"(a . bc) =~ \"a*\"", "int 0"},
	    {"(a . bc) =~ (A . *)", "int 1"},
	    {"(a . bc) =~ (b . *)", "int 0"},
	    // Quotes keep spaces and operator characters; a backslash keeps a quote.
	    {"\"1 + 2\"", "text8 1 + 2"},
	    {"\"say \\\"hi\\\"\"", "text8 say \\\"hi\\\""},
	    // A trailing operator is not used; a missing right side gives nothing.
	    {"1 +", "text8 1"},
	    {"1 + ", "empty"},
	    {"1 ?? 2", "empty"},
	    // An operand after an operand is taken as an (unknown) operator; a
	    // bracket after an operand is dropped.
	    {"1 2", "empty"},
	    {"(1 + 2) 3", "empty"},
	    {"3 (1 + 2)", "text8 3"},
	    {"", "no tree"},
	    {"   ", "no tree"},
	};
	// The expression is added to the message, since many rows share the same result.
	for (const Case& c : cases)
		EXPECT_EQ (evaluate (c.expression), c.result) << c.expression;
}

// A closing bracket without an opening one ends the expression and is consumed, so the cursor
// stands on the blank before "rest" and a caller can go on from there.
TEST (CmVariantExpressions, SubExpressionEndsAtItsBracketAndTreesPrint)
{
	CmVariantExprParser parser;
	const char* text = "a == b) rest";
	const char* cursor = text;
	std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
	ASSERT_TRUE (tree);
	EXPECT_EQ (std::string (cursor), " rest");
	// An operation prints only its operator and a leaf only its text; neither prints the tree
	// below it.
	String op;
	tree->toString (op);
	EXPECT_EQ (vdtest::utf8 (op), "==");
	ASSERT_TRUE (tree->getLeft ());
	String left;
	tree->getLeft ()->toString (left);
	EXPECT_EQ (vdtest::utf8 (left), "a");
	// A node can also be built from two values and an operator ID without a parser. Both operands
	// are integers here, yet the product is a double.
	FOperationNode<CmVariant> built (CmVariant::fromInteger (2), CmVariant::fromInteger (3), kOperatorMultiply);
	EXPECT_EQ (describe (built.evaluate ()), "double 6.00");
}

TEST (CmVariantExpressions, AnyTextParsesAndEvaluatesWithoutHarm)
{
	// Texts of a parameter file are outside input: unbalanced brackets and
	// quotes, stray operators and escapes must all come back as some value.
	const char alphabet[] = "ab1.0 ()[]{}+-*/&|=<>!~\"\\\t.";
	// A fixed start value makes each run produce the same texts, so a failure can be repeated.
	uint32 seed = 12345;
	CmVariantExprParser parser;
	for (int round = 0; round < 3000; round++)
	{
		std::string text;
		// Lengths run from 0 to 23; the first round gets 12345 % 24 = 9 characters.
		int length = (int)(seed % 24);
		for (int i = 0; i < length; i++)
		{
			seed = seed * 1103515245u + 12345u;
			// Takes the upper bits, as the low bits of such a generator repeat after short
			// periods. The size less one leaves out the terminating zero of the alphabet.
			text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
		}
		// This step outside the inner loop is needed for length 0: without it the seed would stay
		// the same and every later round would be empty too.
		seed = seed * 1103515245u + 12345u;
		const char* cursor = text.c_str ();
		std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
		// The parser may stop early but must not run past the terminating zero.
		EXPECT_LE (cursor, text.c_str () + text.size ()) << text;
		if (tree)
		{
			// The result is ignored; evaluating, cloning and destroying the tree only have to
			// finish.
			tree->evaluate ();
			std::unique_ptr<FExpressionNode<CmVariant>> copy (tree->clone ());
		}
	}
	// Nesting far beyond any real condition ends the text instead of the stack.
	std::string deep (200000, '(');
	deep += "1";
	const char* cursor = deep.c_str ();
	std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
	// The whole text must be consumed even though the brackets nest too deeply to be followed.
	EXPECT_EQ (cursor, deep.c_str () + deep.size ());
	std::string nested = std::string (100, '(') + "2 * 3" + std::string (100, ')');
	EXPECT_EQ (evaluate (nested.c_str ()), "double 6.00") << "ordinary nesting still works";
}

// Covers the cases where kinds or widths differ or content is missing, as these take different
// paths through equals and compareTo.
TEST (CmVariant, EqualityAndOrder)
{
	CmVariant nullText, emptyText, two, twoText, noObject, otherNoObject, empty;
	nullText.setString8 (nullptr, false);
	emptyText.setString8 ("", false);
	two.setInt64 (2);
	twoText.setString8 ("2.0", true);
	noObject.setObject (nullptr);
	otherNoObject.setObject (nullptr);
	// A null text counts as an empty one.
	EXPECT_TRUE (nullText.equals (emptyText));
	EXPECT_FALSE (noObject.equals (otherNoObject)) << "two object variants without objects";
	EXPECT_TRUE (two.equals (twoText)) << "different kinds compare as doubles";
	EXPECT_TRUE (empty.equals (CmVariant ()));
	EXPECT_FALSE (empty.equals (two));
	// Asked both ways round, since either side may be the empty one.
	EXPECT_FALSE (two.equals (empty));

	CmVariant wide;
	wide.setString16 (u"2.0", true);
	EXPECT_TRUE (twoText.equals (wide)) << "texts of both widths compare as texts";
	wide.setString16 (u"2.00", true);
	EXPECT_FALSE (twoText.equals (wide));
	// As a number "2.00" would equal "2.0"; as a text the shorter one is a prefix of the longer
	// and comes first.
	EXPECT_EQ (twoText.compareTo (wide), -1);

	// The variants below only borrow these strings, so the pointers must hold them for as long as
	// the variants are used.
	IPtr<CmString> a = IPtr<CmString>::adopt (new CmString (u"same"));
	IPtr<CmString> b = IPtr<CmString>::adopt (new CmString (u"same"));
	CmVariant objA, objB;
	objA.setObject (static_cast<CmObject*> (a.get ()));
	objB.setObject (static_cast<CmObject*> (b.get ()));
	EXPECT_FALSE (objA.isOwned ()) << "a CmObject is borrowed";
	// Two different objects are equal here through their own comparison, not by address.
	EXPECT_TRUE (objA.equals (objB));
	EXPECT_EQ (objA.compareTo (objB), 0);
	EXPECT_TRUE (objA.isEqual (&objB));
}

TEST (CmVariant, ConversionsAndOwnership)
{
	CmVariant v;
	v.setString16 (u"take 12 of 20", true);
	EXPECT_EQ (v.toInt64 (), 12) << "a 16-bit text: the first number in it";
	v.setString8 ("take 12", true);
	EXPECT_EQ (v.toInt64 (), 0) << "an 8-bit text must start with its number";
	v.setString8 ("3.75x", true);
	EXPECT_EQ (v.toDouble (), 3.75);
	// getType includes the owned flag, 0x08 | 0x20 for this copy; kind would give 0x08 alone.
	EXPECT_EQ (v.getType (), CmVariant::kText8 | CmVariant::kOwned);

	// A writable array, so that the change further down can show whether the variant still points
	// to it.
	char16 borrowed[] = u"borrowed";
	v.setString16 (borrowed, false);
	EXPECT_EQ (v.getType (), CmVariant::kText16);
	v.takeOwnership ();
	EXPECT_EQ (v.getType (), CmVariant::kText16 | CmVariant::kOwned);
	borrowed[0] = u'X';
	EXPECT_EQ (describe (v), "text16 borrowed");

	IPtr<CmString> text = IPtr<CmString>::adopt (new CmString (u"kept"));
	CmVariant object;
	object.setObject (static_cast<CmObject*> (text.get ()));
	// Copying always leads to ownership, even when the source merely borrows its object.
	CmVariant copy (object);
	EXPECT_TRUE (copy.isOwned ());
	EXPECT_NE (copy.getObject (), text.get ()) << "assignment clones the object";
	EXPECT_TRUE (copy.getObject ("CmString"));
	// The class name works as a filter: an object of another class is answered as null.
	EXPECT_EQ (copy.getObject ("CmDate"), nullptr);
	EXPECT_EQ (describe (copy), "object kept") << "a CmString shows its text";
	String shown;
	EXPECT_TRUE (copy.toString (shown));
	EXPECT_EQ (vdtest::utf8 (shown), "kept");

	// FVariant exchange: owned targets get copies of their own.
	FVariant target;
	// The flag must be set before the call, as it is how the target asks for a copy or reference
	// of its own. The target then has to be cleared to give that up.
	target.type = FVariant::kOwner;
	object.toFVariant (target);
	EXPECT_EQ (target.type, FVariant::kObject | FVariant::kOwner);
	target.clear ();
	FVariant borrowedTarget;
	v.toFVariant (borrowedTarget);
	EXPECT_EQ (borrowedTarget.type, FVariant::kString16);
	// The same pointer, not a copy: the target is valid only while v keeps its text.
	EXPECT_EQ (borrowedTarget.string16, v.getText16 ());
	std::unique_ptr<FVariant> made (object.makeFVariant ());
	EXPECT_EQ (made->type, FVariant::kObject | FVariant::kOwner);
	// The smart pointer deletes the FVariant, but the reference it holds on the object is given
	// back by this call.
	made->clear ();
	CmVariant back;
	// The FVariant is a temporary, and the variant must not depend on it afterwards; texts are
	// therefore copied.
	back.fromFVariant (FVariant (u"wide"));
	EXPECT_EQ (back.getType (), CmVariant::kText16 | CmVariant::kOwned);
	FVariant value (static_cast<FUnknown*> (static_cast<FObject*> (text.get ())), false);
	back.fromFVariant (value);
	// A CmObject comes back as itself, without a wrapper, and stays borrowed because the FVariant
	// did not own it.
	EXPECT_EQ (back.getObject (), text.get ());
	EXPECT_FALSE (back.isOwned ());
}

TEST (CmVariant, AttributeFormRoundTrips)
{
	IPtr<CmString> text = IPtr<CmString>::adopt (new CmString (u"payload"));
	CmVariant sources[5];
	sources[0].setString16 (u"x", false);
	sources[1].setString8 ("eight", true);
	sources[2].setInt64 (-42);
	sources[3].setDouble (0.125);
	sources[4].setObject (static_cast<CmObject*> (text.get ()));
	// The temporary clones the string and assign clones it once more, so this source ends up
	// owning an object separate from text.
	sources[4].assign (CmVariant (sources[4])); // owned
	// The types expected after loading, not those stored: the first source borrows its text (0x10)
	// but is loaded as an owned one (0x30).
	const uint16 loadedTypes[] = {CmVariant::kText16 | CmVariant::kOwned, CmVariant::kText8 | CmVariant::kOwned,
	                              CmVariant::kInteger, CmVariant::kFloat, CmVariant::kObject | CmVariant::kOwned};
	for (int i = 0; i < 5; i++)
	{
		// A new set for each source, so no attribute of the previous one can be read by mistake.
		IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
		EXPECT_TRUE (sources[i].storeAttributes (*set));
		CmVariant loaded;
		EXPECT_TRUE (loaded.loadAttributes (*set));
		EXPECT_EQ (loaded.getType (), loadedTypes[i]) << i;
		EXPECT_TRUE (loaded.equals (sources[i])) << i;
	}
	IPtr<FAttributes> none = IPtr<FAttributes>::adopt (new FAttributes);
	CmVariant kept;
	kept.setInt64 (5);
	// Without the "type" attribute there is nothing to load, and the caller learns it from the
	// result.
	EXPECT_FALSE (kept.loadAttributes (*none));

	// The class must be registered under its name for the factory to create it.
	IPtr<FUnknown> created = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("CmVariant"));
	EXPECT_TRUE (created);
}

TEST (CmVariant, FVariantOrder)
{
	// The casts choose the kind: an integer for the numbers, and for the null an 8-bit text
	// without content rather than an object.
	FVariant one (int64 (1)), two (int64 (2)), half (0.5), apple ("Apple"), apricot ("apricot"), missing ((const char8*)nullptr);
	EXPECT_LT (compareFVariants (one, two), 0);
	// By value 0.5 would come before 1, but values are compared only within one kind.
	EXPECT_GT (compareFVariants (half, one), 0) << "kinds first: a double after an integer";
	EXPECT_LT (compareFVariants (apple, apricot), 0) << "ignoring case";
	EXPECT_EQ (compareFVariants (FVariant ("APPLE"), apple), 0);
	EXPECT_GT (compareFVariants (missing, apple), 0) << "a missing text after a present one";
	// A missing text equals itself, which a sort needs for a consistent order.
	EXPECT_EQ (compareFVariants (missing, missing), 0);
	FVariant wideA (u"b"), wideB (u"B");
	EXPECT_EQ (compareFVariants (wideA, wideB), 0);
}

} // namespace

// What quarl changes in the schema validator, for the one adapter it validates with. Included by the
// schema implementation only, after the validator's headers and before its first use.
//
// - Patterns: the validator would match them with std::regex, which backtracks (^(a+)+$ takes time
//   exponential in the text) and recurses once per character. They run on the schema's compiled
//   patterns instead (see schema_patterns.h); the messages stay the validator's own.
// - Work: the validator judges a value against a subschema as often as the schema reaches that
//   subschema, and nested allOf, anyOf or $ref pairs reach one exponentially often. Each
//   (subschema, value) pair is judged once per run and remembered, so the cost of a run is the
//   number of subschemas times the number of values. anyOf, oneOf and if/then/else first judge
//   their branches without collecting messages, and collect them straight into the run's results
//   only when they fail, so every judgement that collects messages collects them into those results
//   and can be remembered too (a remembered failure has already reported its messages there).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/adapters/std_string_adapter.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validation_visitor.hpp>

#include "schema_patterns.h"

namespace quarl_detail {

// The state of one validation on this thread: the schema's patterns, the results that collect its
// messages, and the judgements made so far. A value is named by its context, the path of property
// names and indices the validator keeps for messages.
class ValidationRun {
public:
    ValidationRun(const CompiledPatterns& patterns, const valijson::ValidationResults& results)
        : _patterns(patterns), _results(results), _previous(active) {
        active = this;
    }
    ~ValidationRun() { active = _previous; }
    ValidationRun(const ValidationRun&) = delete;
    ValidationRun& operator=(const ValidationRun&) = delete;

    static bool pattern_found(const std::string& pattern, std::string_view text) {
        return active != nullptr && active->_patterns.found(pattern, text);
    }

    // The judgement of `subschema` on the value at `context`, made by `judge` the first time only.
    // Judgements that collect messages elsewhere than in the run's results are not remembered.
    template <class Judge>
    static bool remembered(const void* subschema, const std::vector<std::string>& context,
                           const valijson::ValidationResults* results, Judge judge) {
        if (active == nullptr || (results != nullptr && results != &active->_results)) {
            return judge();
        }
        Key key{subschema, results != nullptr, context};
        auto known = active->_judged.find(key);
        if (known != active->_judged.end()) {
            return known->second;
        }
        const bool valid = judge();
        active->_judged.emplace(std::move(key), valid);
        return valid;
    }

private:
    struct Key {
        const void* subschema;
        bool collecting;
        std::vector<std::string> context;
        bool operator==(const Key& other) const {
            return subschema == other.subschema && collecting == other.collecting && context == other.context;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::size_t hash = std::hash<const void*>()(key.subschema) ^ key.collecting;
            for (const std::string& part : key.context) {
                hash = hash * 1000003 ^ std::hash<std::string>()(part);
            }
            return hash;
        }
    };

    static inline thread_local ValidationRun* active = nullptr;

    const CompiledPatterns& _patterns;
    const valijson::ValidationResults& _results;
    ValidationRun* _previous;
    std::unordered_map<Key, bool, KeyHash> _judged;
};

}  // namespace quarl_detail

namespace valijson {

using QuarlVisitor = ValidationVisitor<adapters::NlohmannJsonAdapter>;

template <>
inline bool QuarlVisitor::validateSchema(const Subschema& subschema) {
    return quarl_detail::ValidationRun::remembered(&subschema, m_context, m_results, [&] {
        if (subschema.getAlwaysInvalid()) {
            return false;
        }
        Subschema::ApplyFunction fn(std::bind(validationCallback, std::placeholders::_1, std::ref(*this)));
        // Without results the first failure ends the judgement; with them every constraint reports.
        return m_results == nullptr ? subschema.applyStrict(fn) : subschema.apply(fn);
    });
}

template <>
inline bool QuarlVisitor::visit(const constraints::AnyOfConstraint& constraint) {
    unsigned int numValidated = 0;
    QuarlVisitor judging(m_target, m_context, m_strictTypes, nullptr, m_regexesCache);
    constraint.applyToSubschemas(
        ValidateSubschemas(m_target, m_context, false, true, judging, nullptr, &numValidated, nullptr));
    if (numValidated == 0 && m_results) {
        QuarlVisitor reporting(m_target, m_context, m_strictTypes, m_results, m_regexesCache);
        constraint.applyToSubschemas(
            ValidateSubschemas(m_target, m_context, false, true, reporting, m_results, nullptr, nullptr));
        m_results->pushError(m_context, "Failed to validate against any schemas allowed by anyOf constraint.");
    }
    return numValidated > 0;
}

template <>
inline bool QuarlVisitor::visit(const constraints::OneOfConstraint& constraint) {
    unsigned int numValidated = 0;
    QuarlVisitor judging(m_target, m_context, m_strictTypes, nullptr, m_regexesCache);
    constraint.applyToSubschemas(
        ValidateSubschemas(m_target, m_context, true, true, judging, nullptr, &numValidated, nullptr));
    if (numValidated == 0 && m_results) {
        QuarlVisitor reporting(m_target, m_context, m_strictTypes, m_results, m_regexesCache);
        constraint.applyToSubschemas(
            ValidateSubschemas(m_target, m_context, true, true, reporting, m_results, nullptr, nullptr));
        m_results->pushError(m_context, "Failed to validate against any child schemas allowed by oneOf constraint.");
    } else if (numValidated > 1 && m_results) {
        m_results->pushError(m_context, "Failed to validate against exactly one child schema.");
    }
    return numValidated == 1;
}

template <>
inline bool QuarlVisitor::visit(const constraints::ConditionalConstraint& constraint) {
    QuarlVisitor judging(m_target, m_context, m_strictTypes, nullptr, m_regexesCache);
    const Subschema* branch = judging.validateSchema(*constraint.getIfSubschema()) ? constraint.getThenSubschema()
                                                                                    : constraint.getElseSubschema();
    if (branch == nullptr || judging.validateSchema(*branch)) {
        return true;
    }
    if (m_results) {
        QuarlVisitor reporting(m_target, m_context, m_strictTypes, m_results, m_regexesCache);
        reporting.validateSchema(*branch);
        m_results->pushError(m_context, "Failed to validate against a conditional schema set by if-then-else constraints.");
    }
    return false;
}

// Each element judged by "contains" is named by its own index, so that the remembered judgements
// of different elements stay apart. Nothing is reported from inside "contains".
template <>
inline bool QuarlVisitor::visit(const constraints::ContainsConstraint& constraint) {
    if (!m_target.isArray()) {
        return true;
    }
    std::size_t index = 0;
    for (const auto& element : m_target.asArray()) {
        std::vector<std::string> context = m_context;
        context.push_back("[" + std::to_string(index++) + "]");
        QuarlVisitor judging(element, context, m_strictTypes, nullptr, m_regexesCache);
        if (judging.validateSchema(*constraint.getSubschema())) {
            return true;
        }
    }
    if (m_results) {
        m_results->pushError(m_context, "Failed to any values against subschema in 'contains' constraint.");
    }
    return false;
}

// The validator fails a name that "propertyNames" refuses without saying so, and stops at the first:
// every such name is reported, at its own place.
template <>
inline bool QuarlVisitor::visit(const constraints::PropertyNamesConstraint& constraint) {
    if (!m_target.isObject()) {
        return true;
    }
    bool validated = true;
    for (const adapters::NlohmannJsonAdapter::ObjectMember member : m_target.asObject()) {
        adapters::StdStringAdapter name(member.first);
        ValidationVisitor<adapters::StdStringAdapter> judging(name, m_context, m_strictTypes, nullptr, m_regexesCache);
        if (judging.validateSchema(*constraint.getSubschema())) {
            continue;
        }
        validated = false;
        if (!m_results) {
            return false;
        }
        std::vector<std::string> context = m_context;
        context.push_back("[" + member.first + "]");
        m_results->pushError(context, "Its name is not allowed by 'propertyNames'.");
    }
    return validated;
}

// True when the pattern of `constraint` matches `text`; a mismatch is reported at `context`.
inline bool pattern_matches(const constraints::PatternConstraint& constraint, const std::string& text,
                            const std::vector<std::string>& context, ValidationResults* results) {
    if (quarl_detail::ValidationRun::pattern_found(constraint.getPattern<std::string::allocator_type>(), text)) {
        return true;
    }
    if (results) {
        results->pushError(context, "Failed to match regex specified by 'pattern' constraint.");
    }
    return false;
}

template <>
inline bool QuarlVisitor::visit(const constraints::PatternConstraint& constraint) {
    return !m_target.isString() || pattern_matches(constraint, m_target.asString(), m_context, m_results);
}

// Property names, judged against "propertyNames", go through a visitor of their own.
template <>
inline bool ValidationVisitor<adapters::StdStringAdapter>::visit(const constraints::PatternConstraint& constraint) {
    return pattern_matches(constraint, m_target.asString(), m_context, m_results);
}

template <>
template <>
inline bool QuarlVisitor::ValidatePatternPropertySubschemas::operator()(
    const constraints::PropertiesConstraint::String& patternProperty, const Subschema* subschema) const {
    const std::string pattern(patternProperty.c_str());
    bool matchFound = false;
    for (const adapters::NlohmannJsonAdapter::ObjectMember member : m_object) {
        if (!quarl_detail::ValidationRun::pattern_found(pattern, member.first)) {
            continue;
        }
        matchFound = true;
        if (m_propertiesMatched) {
            m_propertiesMatched->insert(member.first);
        }
        std::vector<std::string> context = m_context;
        context.push_back("[" + member.first + "]");
        QuarlVisitor validator(member.second, context, m_strictTypes, m_results, m_regexesCache);
        if (validator.validateSchema(*subschema)) {
            continue;
        }
        if (m_results) {
            m_results->pushError(m_context, "Failed to validate against schema associated with pattern '" + pattern + "'.");
        }
        if (m_validated) {
            *m_validated = false;
        }
        if (!m_continueOnFailure) {
            return false;
        }
    }
    return matchFound || m_continueIfUnmatched ? m_continueOnSuccess : false;
}

}  // namespace valijson

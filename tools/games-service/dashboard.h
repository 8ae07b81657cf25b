#pragma once
// The dashboard page: the store's figures as one self-contained HTML page with inline SVG
// plots (no script, nothing fetched).
#include <nlohmann/json.hpp>
#include <string>

namespace games_service {

/// Renders the page from Store::Figures().
std::string RenderDashboard(const nlohmann::ordered_json& figures);
/// Escapes text for HTML element content and attribute values.
std::string HtmlEscape(const std::string& s);

}  // namespace games_service

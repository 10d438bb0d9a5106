#include "rotation/logo_order.h"

#include <algorithm>
#include <utility>

namespace rotela {

void stripLogoNames(std::vector<Text>& names) {
  for (Text& name : names) std::erase(name, ' ');
}

void sortLogoNames(std::vector<Text>& names) {
  // Positions count from 1 as in the original; index = position - 1.
  const std::size_t count = names.size();
  for (std::size_t gap = count / 2; gap > 0; gap /= 2) {
    for (std::size_t i = 1; i + gap <= count; ++i) {
      for (std::size_t j = i; j >= 1; j -= gap) {
        if (names[j - 1] < names[j - 1 + gap]) break;
        std::swap(names[j - 1], names[j - 1 + gap]);
        if (j <= gap) break;
      }
    }
  }
}

void keepEachNameOnce(std::vector<Text>& sorted_names) {
  sorted_names.erase(std::unique(sorted_names.begin(), sorted_names.end()), sorted_names.end());
}

Text chooseNextLogo(const std::vector<Text>& names, Text& last_logo) {
  if (last_logo.empty()) last_logo = names.back();
  last_logo = Text(trimBoth(upperCase(last_logo)));
  const std::size_t count = names.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (trimBoth(upperCase(names[i])) == last_logo) return names[(i + 1) % count];
  }
  return names[count > 1 ? 1 : 0];
}

Next orderAndChoose(Run& run) {
  stripLogoNames(run.logo_names);
  {
    FinishLabelScope label(run.checkpoint);
    sortLogoNames(run.logo_names);
  }
  keepEachNameOnce(run.logo_names);
  // `last_logo` stays as the comment read, for a failed rebuild to put back.
  Text last_logo = run.last_logo;
  run.chosen_logo = chooseNextLogo(run.logo_names, last_logo);
  return Next::stage;
}

}  // namespace rotela

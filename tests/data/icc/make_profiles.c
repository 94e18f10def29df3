/* Writes the ICC profiles the colour-managed input tests use, made with Little CMS:
 * srgb.icc (its built-in sRGB), adobe-rgb.icc (Adobe RGB (1998) primaries, D65, gamma
 * 563/256) and display-p3.icc (P3 primaries, D65, the sRGB curve).
 *   cc make_profiles.c -llcms2 -o make_profiles && ./make_profiles */
#include <lcms2.h>

static void Save(cmsHPROFILE p, const char* name, const char* description) {
  cmsMLU* mlu = cmsMLUalloc(NULL, 1);
  cmsMLUsetASCII(mlu, "en", "US", description);
  cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  cmsSaveProfileToFile(p, name);
  cmsCloseProfile(p);
}

int main(void) {
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  const cmsCIExyYTRIPLE adobe = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* gamma = cmsBuildGamma(NULL, 563.0 / 256.0);
  cmsToneCurve* adobeCurves[3] = {gamma, gamma, gamma};
  cmsToneCurve* srgb = cmsBuildParametricToneCurve(NULL, 4, srgbCurve);
  cmsToneCurve* p3Curves[3] = {srgb, srgb, srgb};
  Save(cmsCreate_sRGBProfile(), "srgb.icc", "sRGB");
  Save(cmsCreateRGBProfile(&d65, &adobe, adobeCurves), "adobe-rgb.icc",
       "Adobe RGB (1998) compatible");
  Save(cmsCreateRGBProfile(&d65, &p3, p3Curves), "display-p3.icc", "Display P3 compatible");
  cmsFreeToneCurve(gamma);
  cmsFreeToneCurve(srgb);
  return 0;
}

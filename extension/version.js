// The version of these modules: the package's, the host's and the installer's, one number for
// all three. ./run package stamps it; a test holds it to the project's VERSION file.
export const VERSION = "1.0.0";

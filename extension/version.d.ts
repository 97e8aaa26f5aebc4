/** The version of the package: also the overlay host's and its installer's. */
export declare const VERSION: string;
